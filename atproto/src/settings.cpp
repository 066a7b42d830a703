/*
 * Builds the settings from their defaults and a set of named overrides. The lookup is a function
 * passed in, so the same checks serve the process environment and any other source of names and
 * values.
 */
#include <atproto/settings.hpp>

#include <atproto/syntax.hpp>

#include <fmt/format.h>

#include <cstdlib>

namespace atproto {

bool is_http_url(std::string_view text) {
    std::string_view rest;
    if (text.starts_with("https://")) {
        rest = text.substr(8);
    } else if (text.starts_with("http://")) {
        rest = text.substr(7);
    } else {
        return false;
    }
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    if (host.empty() || host.starts_with(':')) return false;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    }
    return true;
}

// An unset or empty variable keeps the default. The first value that fails its check ends the
// whole lookup with an error naming the variable, so a mistyped override is not quietly ignored.
Result<Settings> Settings::from_lookup(const Lookup& lookup) {
    Settings settings;
    struct Override {
        std::string_view variable;
        std::string Settings::*field;
        bool (*valid)(std::string_view);
        std::string_view expected;
    };
    const Override overrides[] = {
        {"QUEV_SERVICE_URL", &Settings::service_url, is_http_url, "an http(s) URL"},
        {"QUEV_CHAT_SERVICE_DID", &Settings::chat_service_did, is_valid_did, "a DID"},
        {"QUEV_MODERATION_SERVICE_DID", &Settings::moderation_service_did, is_valid_did, "a DID"},
        {"QUEV_REGION_CONFIG_URL", &Settings::region_config_url, is_http_url, "an http(s) URL"},
        {"QUEV_WEB_URL", &Settings::web_url, is_http_url, "an http(s) URL"},
    };
    for (const auto& o : overrides) {
        std::optional<std::string> value = lookup(o.variable);
        if (!value || value->empty()) continue;
        if (!o.valid(*value)) {
            return std::unexpected(Error::invalid(fmt::format("{} is not {}: {:?}", o.variable, o.expected, *value)));
        }
        settings.*o.field = std::move(*value);
    }
    return settings;
}

Result<Settings> Settings::from_environment() {
    return from_lookup([](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminated string, which a string_view does not promise, hence the
        // temporary copy.
        const char* value = std::getenv(std::string(name).c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    });
}

}  // namespace atproto
