#pragma once
// Calls of the chat service: each goes through the "atproto-proxy" header
// naming the chat service of the settings, so a malformed chat service DID
// is the call's error.

#include <quev_client/settings.hpp>

#include <atproto/calls.hpp>

#include <boost/asio/awaitable.hpp>

#include <string>
#include <utility>

namespace quev_client::bluesky {

template <typename Request>
boost::asio::awaitable<atproto::Result<typename Request::Output>> chat_call(atproto::Agent& agent,
                                                                            const Settings& settings, Request request) {
    auto proxy = settings.chat_proxy();
    if (!proxy) co_return std::unexpected(std::move(proxy.error()));
    // Named: g++ 12 mishandles temporaries inside co_await expressions.
    atproto::CallOptions options{.proxy = std::move(*proxy)};
    auto answer = co_await atproto::call(agent, std::move(request), std::move(options));
    co_return answer;
}

// A query's answer as the service sent it, not yet decoded (for
// atproto::detail::decode_answer), so that an answer already seen need not be.
template <atproto::lexicon::QueryCall Request>
boost::asio::awaitable<atproto::Result<std::string>> chat_query_body(atproto::Agent& agent, const Settings& settings,
                                                                     const Request& request) {
    auto proxy = settings.chat_proxy();
    if (!proxy) co_return std::unexpected(std::move(proxy.error()));
    atproto::CallOptions options{.proxy = std::move(*proxy)};
    auto body = co_await agent.query_body(Request::nsid, request.to_params(), std::move(options));
    co_return body;
}

}  // namespace quev_client::bluesky
