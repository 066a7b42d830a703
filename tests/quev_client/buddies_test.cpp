// The buddy list: follows, then the mutuals' feed and the home timeline.

#include "cursed_fixture.hpp"

namespace quev_client {
namespace {

using namespace testing;
namespace action = bluesky::action;
namespace message = bluesky::message;

using BuddiesTest = ServiceTest;

TEST_F(BuddiesTest, WithoutASessionLogsLoggedOutAndSendsNothing) {
    EXPECT_TRUE(update(action::RefreshBuddies{}).empty());
    EXPECT_EQ(errors(), std::vector<std::string>{"logged out"});
    // The missing session is noticed before anything goes out to the service.
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(BuddiesTest, SendsEachFollowWithItsMutualMarkThenFetchesBothFeeds) {
    sign_on();
    const auto results = update(action::RefreshBuddies{});
    const auto buddies = only<message::BuddyAdded>(results);
    ASSERT_EQ(buddies.size(), 2u);
    EXPECT_EQ(buddies[0].buddy.user, (bluesky::User{mutual, "mutual.test", std::nullopt}));
    EXPECT_TRUE(buddies[0].buddy.mutual);
    EXPECT_EQ(buddies[0].buddy.list, (bluesky::buddy::List{me, "Buddies"}));
    EXPECT_EQ(buddies[1].buddy.user.id, idol);
    EXPECT_FALSE(buddies[1].buddy.mutual);
    EXPECT_EQ(requests_to("app.bsky.graph.getFollows")[0].query.find("actor")->second, me);
    // With no limit sent, the service's own page size applies, which is 50 in this fake.
    EXPECT_FALSE(requests_to("app.bsky.graph.getFollows")[0].query.contains("limit"));
    // Empty timelines: one page each, and only "Mutuals" sends its cursor.
    EXPECT_EQ(count("app.bsky.feed.getTimeline"), 2u);
    // The comparison covers the whole list, so a cursor message for "Following" would fail it.
    EXPECT_EQ(only<message::NewListCursor>(results), (std::vector<message::NewListCursor>{{"Mutuals", std::nullopt}}));
}

TEST_F(BuddiesTest, StopsAtAThousandFollowsAndStillFetchesTheFeeds) {
    // Together with the two follows already there this makes 2502, well past the limit of 1000, so
    // the client and not the end of the data stops the paging: 20 pages x 50 = 1000.
    for (int i = 0; i < 2500; ++i) {
        const auto did = fmt::format("did:plc:followed{:019}", i);
        social.add_profile({did, fmt::format("f{}.test", i)});
        social.follow(me, did);
    }
    sign_on();
    // Timelines that do not run out make the request count show the client's own page limits, 5 +
    // 1 = 6.
    social.set_endless(true);
    const auto results = update(action::RefreshBuddies{});
    EXPECT_EQ(only<message::BuddyAdded>(results).size(), 1000u);
    EXPECT_EQ(count("app.bsky.graph.getFollows"), 20u);  // pages of 50 hold 2 + 998 of them by the 20th
    // "Mutuals" asks for five pages, "Following" for one.
    EXPECT_EQ(count("app.bsky.feed.getTimeline"), 6u);
}

TEST_F(BuddiesTest, FollowingNobodySendsNoBuddyButFetchesBothFeeds) {
    // The account and the profile live in separate fakes, so the new user has to be added to both.
    sessions.add_account({"did:plc:loner000000000000000000000", "loner.test", "pw"});
    social.add_profile({"did:plc:loner000000000000000000000", "loner.test"});
    run(io, [this]() -> boost::asio::awaitable<void> {
        auto session = co_await client.service->create_session("did:plc:loner000000000000000000000", "pw");
        // ASSERT macros contain a plain return, which a coroutine does not allow, so a failed
        // sign-on is thrown instead.
        if (!session) throw std::runtime_error("sign-on failed");
    }());
    const auto results = update(action::RefreshBuddies{});
    EXPECT_TRUE(only<message::BuddyAdded>(results).empty());
    // Even an empty list costs one request, since only the answer shows that there is nothing to
    // page through.
    EXPECT_EQ(count("app.bsky.graph.getFollows"), 1u);
    EXPECT_EQ(count("app.bsky.feed.getTimeline"), 2u);
}

}  // namespace
}  // namespace quev_client
