#include <quev_core/desktop/keychain.hpp>

#include <libsecret/secret.h>

#include <memory>

namespace quev_core::desktop {

namespace {

const SecretSchema* schema() {
    static const SecretSchema s = {
        "quev_client.Password",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// One asynchronous libsecret call on a main context of its own, cancelled
// when `timeout` passes: no prompt, missing service or slow bus can hold the
// caller longer. `start(cancellable, callback, data)` begins the call;
// `finish(result, error)` collects it.
template <class Result, class Start, class Finish>
std::expected<Result, std::string> bounded(std::chrono::milliseconds timeout, Start start, Finish finish) {
    struct Call {
        GAsyncResult* result = nullptr;
    } call;
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GCancellable* cancellable = g_cancellable_new();
    start(cancellable, +[](GObject*, GAsyncResult* result, gpointer data) {
        static_cast<Call*>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
    }, &call);
    GSource* timer = g_timeout_source_new(static_cast<guint>(timeout.count()));
    g_source_set_callback(
        timer, +[](gpointer c) -> gboolean {
            g_cancellable_cancel(G_CANCELLABLE(c));
            return G_SOURCE_REMOVE;
        },
        cancellable, nullptr);
    g_source_attach(timer, context);
    while (call.result == nullptr) g_main_context_iteration(context, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);

    GError* error = nullptr;
    Result value = finish(call.result, &error);
    g_object_unref(call.result);
    const bool timed_out = g_cancellable_is_cancelled(cancellable);
    g_object_unref(cancellable);
    // Let what the call left behind (closing replies, idle callbacks) run out.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    if (error != nullptr) {
        std::string message = timed_out ? "the keychain did not answer in time" : error->message;
        g_error_free(error);
        return std::unexpected(std::move(message));
    }
    return value;
}

}  // namespace

Keychain::Keychain(std::string service, std::chrono::milliseconds timeout)
    : service_(std::move(service)), timeout_(timeout) {}

std::expected<void, std::string> Keychain::set_password(std::string_view account, std::string_view secret) const {
    const std::string account_text(account);
    const std::string secret_text(secret);
    const std::string label = service_ + ": " + account_text;
    auto stored = bounded<gboolean>(
        timeout_,
        [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret_text.c_str(),
                                  cancellable, callback, data, "service", service_.c_str(), "account",
                                  account_text.c_str(), nullptr);
        },
        [](GAsyncResult* result, GError** error) { return secret_password_store_finish(result, error); });
    if (!stored) return std::unexpected(stored.error());
    if (!*stored) return std::unexpected(std::string("the keychain refused the item"));
    return {};
}

std::expected<std::optional<std::string>, std::string> Keychain::password(std::string_view account) const {
    const std::string account_text(account);
    auto found = bounded<gchar*>(
        timeout_,
        [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_password_lookup(schema(), cancellable, callback, data, "service", service_.c_str(), "account",
                                   account_text.c_str(), nullptr);
        },
        [](GAsyncResult* result, GError** error) { return secret_password_lookup_finish(result, error); });
    if (!found) return std::unexpected(found.error());
    if (*found == nullptr) return std::optional<std::string>();
    std::optional<std::string> value(*found);
    secret_password_free(*found);
    return value;
}

std::expected<void, std::string> Keychain::delete_password(std::string_view account) const {
    const std::string account_text(account);
    auto cleared = bounded<gboolean>(
        timeout_,
        [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_password_clear(schema(), cancellable, callback, data, "service", service_.c_str(), "account",
                                  account_text.c_str(), nullptr);
        },
        [](GAsyncResult* result, GError** error) { return secret_password_clear_finish(result, error); });
    if (!cleared) return std::unexpected(cleared.error());
    return {};
}

}  // namespace quev_core::desktop
