#pragma once
// Where the client talks to: built-in defaults, each replaceable through the
// environment so tests and local runs point the client at loopback servers.
// Read once when the client is created and handed down from there.

#include <atproto/error.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quev_client {

// A value that is not needed to build the agent: a malformed override does not
// stop the client at start but is the error of whatever uses it.
using Setting = atproto::Result<std::string>;

struct Settings {
    std::string service_url = "https://bsky.social";                      // QUEV_SERVICE_URL
    Setting chat_service_did = "did:web:api.bsky.chat";                   // QUEV_CHAT_SERVICE_DID
    Setting moderation_service_did = "did:plc:ar7c4by46qjdydhdevvrndac";  // QUEV_MODERATION_SERVICE_DID
    Setting region_config_url = "https://ip.bsky.app/config";             // QUEV_REGION_CONFIG_URL
    Setting web_url = "https://bsky.app";                                 // QUEV_WEB_URL

    // The defaults with every override that the environment sets. A set but
    // empty variable counts as unset; a value that is not a DID or not an
    // http(s) URL is an Invalid error naming the variable: of the whole read
    // for the service URL, of that setting for the others.
    static atproto::Result<Settings> from_environment();
    using Lookup = std::function<std::optional<std::string>(std::string_view name)>;
    static atproto::Result<Settings> from_lookup(const Lookup& lookup);

    // The "atproto-proxy" values of the chat and moderation services.
    atproto::Result<std::string> chat_proxy() const;
    atproto::Result<std::string> moderation_proxy() const;

    bool operator==(const Settings&) const = default;
};

}  // namespace quev_client
