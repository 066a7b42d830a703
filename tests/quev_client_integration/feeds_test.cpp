// The feeds the buddy list announces, from the preferences and the feed
// generators the local network keeps.

#include "network_fixture.hpp"

#include <boost/json.hpp>

namespace quev_client::network {
namespace {

namespace bj = boost::json;
namespace action = bluesky::action;
namespace message = bluesky::message;
using bluesky::Message;
using devnet::error_of;
using net_test::run;

using NetworkFeeds = NetworkTest;

// Stores three saved items through the preferences call, then reads GetFeeds twice with the same
// client: once with all set and once without. The expected count of two is the built-in entry plus
// the single saved item of type feed; the timeline and list items bring no message.
TEST_F(NetworkFeeds, SavedFeedGeneratorsFollowTheMutualsEntry) {
    const Person me = new_person();
    // No feed generator service runs on this network, but the AppView
    // describes a generator's record all the same, and that is all GetFeeds asks.
    const Written cats = write(me, "app.bsky.feed.generator",
                               bj::object{{"$type", "app.bsky.feed.generator"},
                                          {"did", me.did()},
                                          {"displayName", "Cats"},
                                          {"createdAt", Datetime::now().to_record_string()}});
    // Each item differs in its type, and just "f" carries a generator's uri under the type "feed".
    // The list item's uri names a list this test does not create, so it stands there purely as an
    // entry to be passed over.
    const bj::array saved{
        bj::object{{"id", "t"}, {"type", "timeline"}, {"value", "following"}, {"pinned", true}},
        bj::object{{"id", "f"}, {"type", "feed"}, {"value", cats.uri()}, {"pinned", true}},
        bj::object{
            {"id", "l"}, {"type", "list"}, {"value", "at://" + me.did() + "/app.bsky.graph.list/x"}, {"pinned", false}},
    };
    auto put = run(me.agent->procedure(
        "app.bsky.actor.putPreferences",
        bj::object{{"preferences",
                    bj::array{bj::object{{"$type", "app.bsky.actor.defs#savedFeedsPrefV2"}, {"items", saved}}}}}));
    ASSERT_TRUE(put) << error_of(put);
    devnet::catch_up();
    const Client client = signed_on(me);

    // The two clock readings bracket the call, so sort_at can be checked as a range without
    // knowing the exact moment the client stamped it.
    const Datetime before = Datetime::now();
    const auto all = update(client, action::GetFeeds{.all = true});
    const Datetime after = Datetime::now();
    // Asserted rather than expected, because the lines below index both elements.
    ASSERT_EQ(all.size(), 2u);
    const auto& mutuals = std::get<message::NewFeed>(all[0]).feed;
    EXPECT_EQ(mutuals.id, "Mutuals");
    EXPECT_EQ(mutuals.title, "Mutuals");
    // The built-in entry is stamped 24 months ahead, so both bounds are shifted by the same
    // amount: a call made in January 2025 must give a time in January 2027. The generator below is
    // held to the unshifted bounds, which puts the two entries two years apart.
    EXPECT_GE(mutuals.sort_at, before.add_months(24));
    EXPECT_LE(mutuals.sort_at, after.add_months(24));
    const auto& generator = std::get<message::NewFeed>(all[1]).feed;
    EXPECT_EQ(generator.id, cats.uri());
    EXPECT_EQ(generator.title, "Cats");
    EXPECT_GE(generator.sort_at, before);
    EXPECT_LE(generator.sort_at, after);
    // Only the feed among the saved items is asked about.
    std::vector<std::string> feed_lines;
    // Reads from Debug upwards, since the lines wanted here may lie below the Warn level that the
    // last log check uses.
    for (const auto& line : lines_at_least(logging::Level::Debug)) {
        if (line.message.starts_with("feed: ")) feed_lines.push_back(line.message);
    }
    ASSERT_EQ(feed_lines.size(), 1u);
    EXPECT_NE(feed_lines[0].find(cats.uri()), std::string::npos) << feed_lines[0];
    EXPECT_TRUE(lines_at_least(logging::Level::Warn).empty());

    // The saved generator is still in the preferences, so its absence here comes from the flag
    // alone.
    const auto built_in_only = update(client, action::GetFeeds{.all = false});
    ASSERT_EQ(built_in_only.size(), 1u);
    EXPECT_EQ(std::get<message::NewFeed>(built_in_only[0]).feed.id, "Mutuals");
}

}  // namespace
}  // namespace quev_client::network
