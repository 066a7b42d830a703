/*
 * Builds the client's settings from named variables, read through a lookup function so that a
 * source other than the environment can stand in. An unset or empty variable leaves the default in
 * place. A malformed service URL fails the whole call, while the other malformed values are stored
 * as errors in their own fields and come out when the field is used, as the two proxy methods
 * show.
 */
#include <quev_client/settings.hpp>

#include <atproto/syntax.hpp>

#include <fmt/format.h>

#include <cstdlib>

namespace quev_client {

using atproto::Error;
using atproto::Result;

atproto::Result<Settings> Settings::from_lookup(const Lookup& lookup) {
    // Empty: the variable is unset.
    auto read = [&](std::string_view variable, bool (*valid)(std::string_view),
                    std::string_view expected) -> std::optional<Setting> {
        // There are three outcomes: nullopt keeps the default, and otherwise the Setting holds
        // either the value or the error that describes it.
        std::optional<std::string> value = lookup(variable);
        if (!value || value->empty()) return std::nullopt;
        if (!valid(*value)) {
            return std::unexpected(Error::invalid(fmt::format("{} is not {}: {:?}", variable, expected, *value)));
        }
        return std::move(*value);
    };
    Settings settings;
    // Without the service's address there is no agent to build.
    if (auto url = read("QUEV_SERVICE_URL", atproto::is_http_url, "an http(s) URL")) {
        if (!*url) return std::unexpected(std::move(url->error()));
        settings.service_url = std::move(**url);
    }
    struct Override {
        std::string_view variable;
        Setting Settings::* field;
        bool (*valid)(std::string_view);
        std::string_view expected;
    };
    const Override overrides[] = {
        {"QUEV_CHAT_SERVICE_DID", &Settings::chat_service_did, atproto::is_valid_did, "a DID"},
        {"QUEV_MODERATION_SERVICE_DID", &Settings::moderation_service_did, atproto::is_valid_did, "a DID"},
        {"QUEV_REGION_CONFIG_URL", &Settings::region_config_url, atproto::is_http_url, "an http(s) URL"},
        {"QUEV_WEB_URL", &Settings::web_url, atproto::is_http_url, "an http(s) URL"},
    };
    for (const auto& o : overrides) {
        // An error is stored just like a value: with QUEV_WEB_URL set to "foo" the call still
        // succeeds, and web_url carries the error.
        if (auto value = read(o.variable, o.valid, o.expected)) settings.*o.field = std::move(*value);
    }
    return settings;
}

atproto::Result<Settings> Settings::from_environment() {
    return from_lookup([](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminated string, which a string_view does not promise, hence the copy.
        const char* value = std::getenv(std::string(name).c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    });
}

// The DID followed by a service fragment: did:web:example becomes did:web:example#bsky_chat. A
// malformed override comes back here as its stored error.
atproto::Result<std::string> Settings::chat_proxy() const {
    if (!chat_service_did) return std::unexpected(chat_service_did.error());
    return *chat_service_did + "#bsky_chat";
}

atproto::Result<std::string> Settings::moderation_proxy() const {
    if (!moderation_service_did) return std::unexpected(moderation_service_did.error());
    return *moderation_service_did + "#atproto_labeler";
}

}  // namespace quev_client
