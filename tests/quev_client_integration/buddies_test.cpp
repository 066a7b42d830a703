// The buddy list and the two built-in timelines against the local network:
// RefreshBuddies lists the follows with their mutual mark, then fetches the
// "Mutuals" feed and the "Following" timeline.

#include "network_fixture.hpp"

#include <atproto/calls.hpp>

#include <map>

namespace quev_client::network {
namespace {

namespace action = bluesky::action;
namespace message = bluesky::message;
using devnet::error_of;
using net_test::run;

using NetworkBuddies = NetworkTest;

TEST_F(NetworkBuddies, EachFollowIsABuddyMarkedMutualWhenItFollowsBack) {
    const Person me = new_person(), bee = new_person(), cee = new_person(), fan = new_person();
    set_display_name(bee, "Bee");
    follow(me, bee);
    follow(me, cee);
    follow(bee, me);
    follow(fan, me);  // a follower I do not follow is no buddy
    devnet::catch_up();
    const Client client = signed_on(me);

    const Datetime before = Datetime::now();
    const auto results = update(client, action::RefreshBuddies{});
    const Datetime after = Datetime::now();

    const auto buddies = only<message::BuddyAdded>(results);
    ASSERT_EQ(buddies.size(), 2u);
    // In the service's order, and before every result of the feeds.
    auto follows = run(atproto::get_follows(*me.agent, {.actor = me.did()}));
    ASSERT_TRUE(follows) << error_of(follows);
    ASSERT_EQ(follows->follows.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(buddies[i].buddy.user.id, follows->follows[i].did);
        EXPECT_TRUE(std::holds_alternative<message::BuddyAdded>(results[i]));
    }
    std::map<std::string, bluesky::Buddy> by_did;
    for (const auto& added : buddies) {
        EXPECT_EQ(added.buddy.list, (bluesky::buddy::List{me.did(), "Buddies"}));
        EXPECT_GE(added.buddy.sort_at, before);
        EXPECT_LE(added.buddy.sort_at, after);
        EXPECT_EQ(added.buddy.sort_at.offset_minutes(), 0);
        by_did[added.buddy.user.id] = added.buddy;
    }
    EXPECT_TRUE(by_did[bee.did()].mutual);
    EXPECT_EQ(by_did[bee.did()].user, (bluesky::User{bee.did(), bee.handle(), "Bee"}));
    EXPECT_FALSE(by_did[cee.did()].mutual);
    EXPECT_EQ(by_did[cee.did()].user, (bluesky::User{cee.did(), cee.handle(), std::nullopt}));
    EXPECT_TRUE(lines_at_least(logging::Level::Warn).empty());
}

// Me following Bee (who follows back) and Cee (who does not), and what the
// three of them wrote, oldest first.
class NetworkTimelines : public NetworkTest {
protected:
    NetworkTimelines() {
        follow(me, bee);
        follow(me, cee);
        follow(bee, me);
        c1 = post(cee, "c1");
        b1 = post(bee, "b1");
        a1 = post(me, "a1");
        bee_to_cee = reply(bee, "bee to cee", c1, c1);
        bee_to_me = reply(bee, "bee to me", a1, a1);
        bee_reposts_c1 = repost(bee, c1);
        c2 = post(cee, "c2");
        my_like_of_b1 = like(me, b1);
        devnet::catch_up();
        client = signed_on(me);
    }

    const Person me = new_person(), bee = new_person(), cee = new_person();
    Written c1, b1, a1, bee_to_cee, bee_to_me, bee_reposts_c1, c2, my_like_of_b1;
    Client client;
};

TEST_F(NetworkTimelines, FollowingShowsEveryPostOfTheFollowedNewestFirst) {
    const auto results = update(client, action::RefreshBuddies{});
    const auto following = posts_of(results, "Following");

    // A reply comes with its parent and root; a repost shows the post it repeats.
    const std::vector<std::string> texts = {"c2", "c1", "bee to me", "a1", "a1", "bee to cee",
                                            "c1", "c1", "a1",        "b1", "c1"};
    ASSERT_EQ(texts_of(following), texts);
    for (const auto& post : following) EXPECT_EQ(post.list, (bluesky::buddy::List{me.did(), "Following"}));

    auto b1_message = message_for(me, "Following", bee, b1);
    b1_message.stats.likes = 1;
    b1_message.liked = my_like_of_b1.uri();
    EXPECT_EQ(following[9], b1_message);

    auto c1_message = message_for(me, "Following", cee, c1);
    c1_message.stats.replies = 1;
    c1_message.stats.reposts = 1;
    EXPECT_EQ(following[10], c1_message);
    EXPECT_EQ(following[6], c1_message);  // the parent of Bee's reply
    EXPECT_EQ(following[7], c1_message);  // and its root

    auto reply_message = message_for(me, "Following", bee, bee_to_cee);
    EXPECT_EQ(following[5], reply_message);
    EXPECT_EQ(reply_message.reply_to, (bluesky::FeedMessageReply{c1.uri(), c1.uri()}));

    // The repost is filed when Bee reposted, between the posts written around it.
    EXPECT_EQ(following[1].id, c1.uri());
    EXPECT_GT(following[1].sort_at, following[2].sort_at);
    EXPECT_LT(following[1].sort_at, following[0].sort_at);
    auto repost_message = c1_message;
    repost_message.sort_at = following[1].sort_at;
    EXPECT_EQ(following[1], repost_message);

    // Only "Mutuals" sends its cursor here.
    EXPECT_EQ(only<message::NewListCursor>(results), (std::vector<message::NewListCursor>{{"Mutuals", std::nullopt}}));
    EXPECT_TRUE(lines_at_least(logging::Level::Warn).empty());
}

TEST_F(NetworkTimelines, MutualsShowsOnlyWhatMutualsAndIWrote) {
    const auto results = update(client, action::RefreshBuddies{});
    const auto mutuals = posts_of(results, "Mutuals");

    // Bee's reply to Cee and Bee's repost of Cee are left out: Cee does not
    // follow back. Bee's reply to me comes with my post as parent and root.
    const std::vector<std::string> texts = {"bee to me", "a1", "a1", "a1", "b1"};
    ASSERT_EQ(texts_of(mutuals), texts);
    for (const auto& post : mutuals) EXPECT_NE(post.user.id, cee.did());

    auto reply_message = message_for(me, "Mutuals", bee, bee_to_me);
    EXPECT_EQ(mutuals[0], reply_message);
    auto a1_message = message_for(me, "Mutuals", me, a1);
    a1_message.stats.replies = 1;
    EXPECT_EQ(mutuals[1], a1_message);
    EXPECT_EQ(mutuals[3], a1_message);
    auto b1_message = message_for(me, "Mutuals", bee, b1);
    b1_message.stats.likes = 1;
    b1_message.liked = my_like_of_b1.uri();
    EXPECT_EQ(mutuals[4], b1_message);

    // One page was all there was: its cursor message says so.
    EXPECT_EQ(only<message::NewListCursor>(results), (std::vector<message::NewListCursor>{{"Mutuals", std::nullopt}}));
    EXPECT_TRUE(lines_at_least(logging::Level::Warn).empty());
}

}  // namespace
}  // namespace quev_client::network
