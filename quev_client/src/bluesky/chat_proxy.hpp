#pragma once
// Calls of the chat service: each goes through the "atproto-proxy" header,
// whose DID is read from the settings every time, so a bad chat service DID
// is the call's error.

#include <atproto/calls.hpp>
#include <atproto/settings.hpp>

#include <boost/asio/awaitable.hpp>

#include <string>
#include <utility>

namespace quev_client::bluesky {

template <typename Request>
boost::asio::awaitable<atproto::Result<typename Request::Output>> chat_call(atproto::Agent& agent, Request request) {
    auto settings = atproto::Settings::from_environment();
    if (!settings) co_return std::unexpected(std::move(settings.error()));
    // Named: g++ 12 mishandles temporaries inside co_await expressions.
    atproto::CallOptions options{.proxy = settings->chat_proxy()};
    auto answer = co_await atproto::call(agent, std::move(request), std::move(options));
    co_return answer;
}

}  // namespace quev_client::bluesky
