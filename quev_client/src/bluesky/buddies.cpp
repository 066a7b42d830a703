// The buddy list: the accounts the user follows, then the mutuals' feed and
// the home timeline.

#include <quev_client/bluesky/conversions.hpp>
#include <quev_client/bluesky/handlers.hpp>

#include <atproto/calls.hpp>
#include <logging/log.hpp>

namespace quev_client::bluesky {

namespace {

constexpr std::string_view target = "quev_client::bluesky";
// One run lists at most this many follows.
constexpr std::size_t max_buddies = 1000;

}  // namespace

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::RefreshBuddies) {
    const auto own_did = client.service->did();
    if (!own_did) {
        logging::error(target, "logged out");
        co_return;
    }
    const buddy::List group{.account = *own_did, .title = "Buddies"};

    using Follows = atproto::lexicon::graph::GetFollowsOutput;
    bool logged_out = false;
    // The capture by reference is sound because requests run only inside `next()`, awaited below
    // while this frame and its flag are alive.
    auto follows = cursed::cursed<Follows>([agent = client.service, &logged_out](
                                               std::optional<std::string> cursor) -> awaitable<cursed::Step<Follows>> {
        // The DID is read again for each page, since the session can end between two requests.
        // Returning no step ends the stream without a failure, so the flag is what tells this
        // ending from the last page.
        auto did = agent->did();
        if (!did) {
            logging::error(target, "logged out");
            logged_out = true;
            co_return std::nullopt;
        }
        // Named: g++ 12 mishandles temporaries inside co_await expressions.
        atproto::lexicon::graph::GetFollows request{.actor = std::move(*did), .limit = {}, .cursor = std::move(cursor)};
        auto page = co_await atproto::get_follows(*agent, std::move(request));
        co_return cursed::Step<Follows>(std::move(page));
    });
    std::size_t sent = 0;
    while (sent < max_buddies) {
        auto page = co_await follows->next();
        if (!page) break;
        for (const auto& profile : page->follows) {
            // The limit can fall inside a page: with 990 sent and a page of 50, ten more go out
            // and the rest are dropped. The loop condition then prevents a further request.
            if (sent == max_buddies) break;
            send(message_tx, message::BuddyAdded{to_buddy(group, profile)}, "message_tx closed!");
            ++sent;
        }
    }
    follows.reset();
    // Only a missing DID stops the run here. After a failed follows request the feeds are still
    // fetched, and the buddies already sent stay sent.
    if (logged_out) co_return;

    std::string mutuals = "Mutuals";
    std::string following = "Following";
    std::optional<std::string> newest;
    co_await client.fetch_feed_messages(message_tx, std::move(mutuals), newest, 5);
    co_await client.timeline_or_list(message_tx, std::move(following), newest, false);
}

}  // namespace quev_client::bluesky
