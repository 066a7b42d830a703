// GetRegionFeatures: where the request comes from and whether age-related
// laws restrict the service there, unless the account is age-assured.

#include <quev_client/bluesky/handlers.hpp>
#include <quev_client/region_features.hpp>

#include <atproto/calls.hpp>
#include <atproto/http.hpp>
#include <logging/log.hpp>

#include <memory>
#include <optional>
#include <string>

namespace quev_client::bluesky {

namespace {

constexpr std::string_view target = "quev_client::bluesky";

using region_features::ConfigResponse;
using region_features::Restriction;

// A plain GET on an HTTP client of its own: the endpoint is not part of the
// service's API, so no session or service headers go with it. Whatever body
// comes back is decoded, whatever the status.
awaitable<atproto::Result<ConfigResponse>> fetch_config(const Settings& settings) {
    if (!settings.region_config_url) {
        co_return std::unexpected(settings.region_config_url.error());
    }
    auto created = atproto::http::Client::create();
    if (!created) {
        co_return std::unexpected(std::move(created.error()));
    }
    // Named: g++ 12 frees temporaries of a co_await expression wrongly.
    const std::unique_ptr<atproto::http::Client> http = std::move(*created);
    atproto::http::Request request{.method = "GET", .url = *settings.region_config_url};
    const auto response = co_await http->send(std::move(request));
    if (!response) {
        co_return std::unexpected(response.error());
    }
    co_return ConfigResponse::parse(response->body);
}

// The account's age-assurance status; "unknown" when it cannot be had (before
// sign-on, for one).
awaitable<std::string> age_assurance_status(atproto::Agent& agent) {
    const auto state = co_await atproto::get_age_assurance_state(agent);
    if (!state) {
        logging::debug(target, "get_age_assurance_state = {:?}", state.error());
        co_return "unknown";
    }
    logging::debug(target, "get_age_assurance_state = {:?}", state->status);
    co_return state->status;
}

}  // namespace

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::GetRegionFeatures) {
    const auto config = co_await fetch_config(*client.settings);
    if (!config) {
        logging::debug(target, "GetRegionFeatures = {:?}", config.error());
        co_return;
    }
    const std::string status = co_await age_assurance_status(*client.service);
    // An assured account is not restricted, whatever its region.
    const Restriction restrictions = status == "assured" ? Restriction::None : ConfigResponse::restrictions(*config);
    send(message_tx, message::RegionFeatures{restrictions}, "message_tx gone!");
}

}  // namespace quev_client::bluesky
