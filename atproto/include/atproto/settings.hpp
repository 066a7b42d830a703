#pragma once
// Where the client talks to: built-in defaults, each replaceable through the
// environment so tests and local runs point the client at loopback servers.

#include <atproto/error.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace atproto {

struct Settings {
    std::string service_url = "https://bsky.social";                      // QUEV_SERVICE_URL
    std::string chat_service_did = "did:web:api.bsky.chat";               // QUEV_CHAT_SERVICE_DID
    std::string moderation_service_did = "did:plc:ar7c4by46qjdydhdevvrndac";  // QUEV_MODERATION_SERVICE_DID
    std::string region_config_url = "https://ip.bsky.app/config";         // QUEV_REGION_CONFIG_URL
    std::string web_url = "https://bsky.app";                             // QUEV_WEB_URL

    // The defaults with every override that the environment sets. A set but
    // empty variable counts as unset; a value that is not a DID or not an
    // http(s) URL is an Invalid error naming the variable.
    static Result<Settings> from_environment();
    using Lookup = std::function<std::optional<std::string>(std::string_view name)>;
    static Result<Settings> from_lookup(const Lookup& lookup);

    // The "atproto-proxy" values of the chat and moderation services.
    std::string chat_proxy() const { return chat_service_did + "#bsky_chat"; }
    std::string moderation_proxy() const { return moderation_service_did + "#atproto_labeler"; }

    bool operator==(const Settings&) const = default;
};

// An absolute http or https URL with a host.
bool is_http_url(std::string_view text);

}  // namespace atproto
