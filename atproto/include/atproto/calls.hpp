#pragma once
// Typed XRPC calls: a lexicon call value in, its answer out, read straight
// from the body. A failed request and an answer that does not decode are
// both errors.
// Calls of the chat service and reports to the moderation service go through
// that service's proxy: `call` with `CallOptions::proxy` naming it
// ("<did>#bsky_chat", "<did>#atproto_labeler").

#include <atproto/agent.hpp>
#include <atproto/lexicon/actor.hpp>
#include <atproto/lexicon/call.hpp>
#include <atproto/lexicon/convo.hpp>
#include <atproto/lexicon/feed.hpp>
#include <atproto/lexicon/graph.hpp>
#include <atproto/lexicon/labeler.hpp>
#include <atproto/lexicon/moderation.hpp>
#include <atproto/lexicon/repo.hpp>
#include <atproto/lexicon/unspecced.hpp>

#include <boost/asio/awaitable.hpp>

#include <string>
#include <utility>

namespace atproto {

namespace detail {

// The answer read straight from its body; an empty one reads as null.
template <typename Output>
Result<Output> decode_answer(Result<std::string> body) {
    if (!body) return std::unexpected(std::move(body.error()));
    return lexicon::decode<Output>(body->empty() ? std::string_view("null") : std::string_view(*body));
}

}  // namespace detail

template <lexicon::QueryCall C>
boost::asio::awaitable<Result<typename C::Output>> call(Agent& agent, C request, CallOptions options = {}) {
    auto body = co_await agent.query_body(C::nsid, request.to_params(), std::move(options));
    co_return detail::decode_answer<typename C::Output>(std::move(body));
}

template <lexicon::ProcedureCall C>
boost::asio::awaitable<Result<typename C::Output>> call(Agent& agent, C request, CallOptions options = {}) {
    auto body = co_await agent.procedure_body(C::nsid, request.to_json(), std::move(options));
    co_return detail::decode_answer<typename C::Output>(std::move(body));
}

// The service's own calls.

inline auto get_follows(Agent& agent, lexicon::graph::GetFollows request) { return call(agent, std::move(request)); }
inline auto get_lists(Agent& agent, lexicon::graph::GetLists request) { return call(agent, std::move(request)); }
inline auto get_preferences(Agent& agent, lexicon::actor::GetPreferences request = {}) {
    return call(agent, std::move(request));
}
inline auto get_feed_generators(Agent& agent, lexicon::feed::GetFeedGenerators request) {
    return call(agent, std::move(request));
}
inline auto get_posts(Agent& agent, lexicon::feed::GetPosts request) { return call(agent, std::move(request)); }
inline auto get_timeline(Agent& agent, lexicon::feed::GetTimeline request) { return call(agent, std::move(request)); }
inline auto get_feed(Agent& agent, lexicon::feed::GetFeed request) { return call(agent, std::move(request)); }
inline auto get_list_feed(Agent& agent, lexicon::feed::GetListFeed request) { return call(agent, std::move(request)); }
inline auto get_author_feed(Agent& agent, lexicon::feed::GetAuthorFeed request) {
    return call(agent, std::move(request));
}
inline auto get_services(Agent& agent, lexicon::labeler::GetServices request) {
    return call(agent, std::move(request));
}
inline auto get_age_assurance_state(Agent& agent, lexicon::unspecced::GetAgeAssuranceState request = {}) {
    return call(agent, std::move(request));
}

}  // namespace atproto
