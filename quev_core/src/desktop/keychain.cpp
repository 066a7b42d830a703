/*
 * Stores, looks up and deletes passwords through libsecret, with a time limit on the wait. The
 * library is loaded when the first Keychain call needs it, and the outcome, good or bad, is kept
 * in secret(). The three Keychain methods hand bounded a start and a finish function; it runs the
 * asynchronous call to its end on a private main context and returns a value or an error. Items
 * are keyed by service and account, the attributes named in schema().
 */
#include <quev_core/desktop/keychain.hpp>

#include <dynlib/library.hpp>
#include <logging/log.hpp>

#include <libsecret/secret.h>

#include <memory>

namespace quev_core::desktop {

namespace {

constexpr std::string_view log_target = "quev_core::desktop::keychain";

// libsecret and the GLib it runs on, loaded by the first keychain call
// (dynlib::Library): the program starts without them, and most runs never
// touch the keychain. Named as the functions are, less the library's prefix.
struct Secret {
    // The pointers are null until load_secret binds them; secret() hands out a Secret only if the
    // binding reported no error.
    decltype(&::secret_password_store) password_store = nullptr;
    decltype(&::secret_password_store_finish) password_store_finish = nullptr;
    decltype(&::secret_password_lookup) password_lookup = nullptr;
    decltype(&::secret_password_lookup_finish) password_lookup_finish = nullptr;
    decltype(&::secret_password_clear) password_clear = nullptr;
    decltype(&::secret_password_clear_finish) password_clear_finish = nullptr;
    decltype(&::secret_password_free) password_free = nullptr;
    decltype(&::g_main_context_new) main_context_new = nullptr;
    decltype(&::g_main_context_push_thread_default) main_context_push_thread_default = nullptr;
    decltype(&::g_main_context_pop_thread_default) main_context_pop_thread_default = nullptr;
    decltype(&::g_main_context_iteration) main_context_iteration = nullptr;
    decltype(&::g_main_context_unref) main_context_unref = nullptr;
    decltype(&::g_cancellable_new) cancellable_new = nullptr;
    decltype(&::g_cancellable_cancel) cancellable_cancel = nullptr;
    decltype(&::g_cancellable_is_cancelled) cancellable_is_cancelled = nullptr;
    decltype(&::g_timeout_source_new) timeout_source_new = nullptr;
    decltype(&::g_source_set_callback) source_set_callback = nullptr;
    decltype(&::g_source_attach) source_attach = nullptr;
    decltype(&::g_source_destroy) source_destroy = nullptr;
    decltype(&::g_source_unref) source_unref = nullptr;
    decltype(&::g_object_ref) object_ref = nullptr;
    decltype(&::g_object_unref) object_unref = nullptr;
    decltype(&::g_error_free) error_free = nullptr;
};

// GLib's functions are bound through the libsecret handle as well, as libsecret depends on them.
// The pointers are used after library goes out of scope, so they count on it staying loaded.
std::expected<Secret, logging::Error> load_secret() {
    auto library = dynlib::Library::open("libsecret-1.so.0");
    if (!library) return std::unexpected(std::move(library.error()));
    Secret s;
    library->bind(s.password_store, "secret_password_store")
        .bind(s.password_store_finish, "secret_password_store_finish")
        .bind(s.password_lookup, "secret_password_lookup")
        .bind(s.password_lookup_finish, "secret_password_lookup_finish")
        .bind(s.password_clear, "secret_password_clear")
        .bind(s.password_clear_finish, "secret_password_clear_finish")
        .bind(s.password_free, "secret_password_free")
        .bind(s.main_context_new, "g_main_context_new")
        .bind(s.main_context_push_thread_default, "g_main_context_push_thread_default")
        .bind(s.main_context_pop_thread_default, "g_main_context_pop_thread_default")
        .bind(s.main_context_iteration, "g_main_context_iteration")
        .bind(s.main_context_unref, "g_main_context_unref")
        .bind(s.cancellable_new, "g_cancellable_new")
        .bind(s.cancellable_cancel, "g_cancellable_cancel")
        .bind(s.cancellable_is_cancelled, "g_cancellable_is_cancelled")
        .bind(s.timeout_source_new, "g_timeout_source_new")
        .bind(s.source_set_callback, "g_source_set_callback")
        .bind(s.source_attach, "g_source_attach")
        .bind(s.source_destroy, "g_source_destroy")
        .bind(s.source_unref, "g_source_unref")
        .bind(s.object_ref, "g_object_ref")
        .bind(s.object_unref, "g_object_unref")
        .bind(s.error_free, "g_error_free");
    if (library->error()) return std::unexpected(*library->error());
    return s;
}

// Loaded on the first call, from any thread; the same answer ever after. A
// library that cannot be loaded is said once in the log.
std::expected<const Secret*, logging::Error> secret() {
    // A static's initialiser runs once, with other threads waiting for it. A failed load is kept
    // too, so later calls fail at once without trying again.
    static const std::expected<Secret, logging::Error> loaded = [] {
        auto s = load_secret();
        if (!s) logging::error(log_target, "no keychain: {}", s.error().display_with_detail());
        return s;
    }();
    if (!loaded)
        return std::unexpected(logging::Error("Unavailable", "no keychain is available", loaded.error().debug()));
    // Points into the static, so it stays valid for later calls and threads.
    return &*loaded;
}

const SecretSchema* schema() {
    // Static because libsecret may use the schema while the call is running. The attribute names
    // must match those passed in the calls below; the entry with a null name ends the list.
    static const SecretSchema s = {"quev_client.Password",
                                   SECRET_SCHEMA_NONE,
                                   {
                                       {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                   },
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

// One asynchronous libsecret call on a main context of its own, cancelled
// when `timeout` passes: no prompt, missing service or slow bus can hold the
// caller longer. `start(secret, cancellable, callback, data)` begins the
// call; `finish(secret, result, error)` collects it.
template <class Result, class Start, class Finish>
std::expected<Result, logging::Error> bounded(std::chrono::milliseconds timeout, Start start, Finish finish) {
    const auto loaded = secret();
    if (!loaded) return std::unexpected(loaded.error());
    const Secret& s = **loaded;
    // result doubles as the done mark: it is null until the callback has run.
    struct Call {
        const Secret* s = nullptr;
        GAsyncResult* result = nullptr;
    } call{&s};
    GMainContext* context = s.main_context_new();
    // Must come before start: GLib delivers a call's callback on the context that was the thread's
    // default when the call began. The caller's own main loop is not run meanwhile.
    s.main_context_push_thread_default(context);
    GCancellable* cancellable = s.cancellable_new();
    start(
        s, cancellable,
        +[](GObject*, GAsyncResult* result, gpointer data) {
            auto& c = *static_cast<Call*>(data);
            // The callback merely borrows the result, so it takes a reference to keep it for
            // finish.
            c.result = static_cast<GAsyncResult*>(c.s->object_ref(result));
        },
        &call);
    struct Timer {
        const Secret* s = nullptr;
        GCancellable* cancellable = nullptr;
    } timer_data{&s, cancellable};
    GSource* timer = s.timeout_source_new(static_cast<guint>(timeout.count()));
    s.source_set_callback(
        timer,
        +[](gpointer data) -> gboolean {
            const auto& t = *static_cast<Timer*>(data);
            // Cancelling does not end the wait by itself: the call then finishes with an error and
            // its callback sets result.
            t.s->cancellable_cancel(t.cancellable);
            return G_SOURCE_REMOVE;
        },
        &timer_data, nullptr);
    // Attached to the private context, which the loop below runs; TRUE makes it sleep until there
    // is something to do.
    s.source_attach(timer, context);
    while (call.result == nullptr) s.main_context_iteration(context, TRUE);
    // Destroyed before timer_data goes; if the timer has fired, its source is still held by our
    // own reference.
    s.source_destroy(timer);
    s.source_unref(timer);

    GError* error = nullptr;
    Result value = finish(s, call.result, &error);
    s.object_unref(call.result);
    // Read before the cancellable is released, and needed below to tell a timeout from other
    // failures.
    const bool timed_out = s.cancellable_is_cancelled(cancellable);
    s.object_unref(cancellable);
    // Let what the call left behind (closing replies, idle callbacks) run out.
    while (s.main_context_iteration(context, FALSE)) {
    }
    s.main_context_pop_thread_default(context);
    s.main_context_unref(context);
    // The error decides: if the call succeeded just as the timer fired, the value is still
    // returned.
    if (error != nullptr) {
        // Built before error_free, since it reads the message.
        logging::Error failed = timed_out ? logging::Error("Timeout", "the keychain did not answer in time")
                                          : logging::Error("Keychain", error->message, {}, error->code);
        s.error_free(error);
        return std::unexpected(std::move(failed));
    }
    return value;
}

}  // namespace

Keychain::Keychain(std::string service, std::chrono::milliseconds timeout)
    : service_(std::move(service)), timeout_(timeout) {}

std::expected<void, logging::Error> Keychain::set_password(std::string_view account, std::string_view secret) const {
    // Copies, because the C functions need text ending in a zero byte and a string_view need not
    // have one.
    const std::string account_text(account);
    const std::string secret_text(secret);
    const std::string label = service_ + ": " + account_text;
    // The lambda captures by reference, which holds because bounded returns only after the call
    // has finished.
    auto stored = bounded<gboolean>(
        timeout_,
        [&](const Secret& s, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            // The attributes are name and value pairs, closed by the null.
            s.password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret_text.c_str(), cancellable,
                             callback, data, "service", service_.c_str(), "account", account_text.c_str(), nullptr);
        },
        [](const Secret& s, GAsyncResult* result, GError** error) { return s.password_store_finish(result, error); });
    if (!stored) return std::unexpected(stored.error());
    // No error but FALSE: the call completed and the item was not stored.
    if (!*stored) return std::unexpected(logging::Error("Refused", "the keychain refused the item"));
    return {};
}

std::expected<std::optional<std::string>, logging::Error> Keychain::password(std::string_view account) const {
    const std::string account_text(account);
    auto found = bounded<gchar*>(
        timeout_,
        [&](const Secret& s, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            s.password_lookup(schema(), cancellable, callback, data, "service", service_.c_str(), "account",
                              account_text.c_str(), nullptr);
        },
        [](const Secret& s, GAsyncResult* result, GError** error) { return s.password_lookup_finish(result, error); });
    if (!found) return std::unexpected(found.error());
    // A null password without an error means there is no such item; that is an empty answer, not a
    // failure.
    if (*found == nullptr) return std::optional<std::string>();
    // Copied first, since password_free below releases the text. secret() cannot fail here, as
    // bounded has already used the same loaded result.
    std::optional<std::string> value(*found);
    (*secret())->password_free(*found);
    return value;
}

std::expected<void, logging::Error> Keychain::delete_password(std::string_view account) const {
    const std::string account_text(account);
    auto cleared = bounded<gboolean>(
        timeout_,
        [&](const Secret& s, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            s.password_clear(schema(), cancellable, callback, data, "service", service_.c_str(), "account",
                             account_text.c_str(), nullptr);
        },
        [](const Secret& s, GAsyncResult* result, GError** error) { return s.password_clear_finish(result, error); });
    // The flag in cleared is not looked at, so deleting an account that has no item succeeds.
    if (!cleared) return std::unexpected(cleared.error());
    return {};
}

}  // namespace quev_core::desktop
