// Lists and watched feeds against the local network: the lists the buddy
// list announces, a list's posts, and a feed whose generator does not run.

#include "network_fixture.hpp"

#include <atproto/calls.hpp>

#include <boost/json.hpp>

namespace quev_client::network {
namespace {

namespace bj = boost::json;
namespace action = bluesky::action;
namespace message = bluesky::message;
using bluesky::Message;
using devnet::error_of;
using net_test::run;

// The purpose is passed as the bare name after the '#': "curatelist" is written as
// "app.bsky.graph.defs#curatelist". The returned Written gives the uri that add_to_list and the
// watch actions need.
Written make_list(const Person& owner, const std::string& name, const std::string& purpose) {
    return NetworkTest::write(owner, "app.bsky.graph.list",
                              bj::object{{"$type", "app.bsky.graph.list"},
                                         {"purpose", "app.bsky.graph.defs#" + purpose},
                                         {"name", name},
                                         {"createdAt", Datetime::now().to_record_string()}});
}

// Membership is a record of its own, written under the owner, that points at both the list and the
// member; the list's record is left as it was. The list must therefore be written first, so that
// its uri exists.
void add_to_list(const Person& owner, const Written& list, const Person& member) {
    NetworkTest::write(owner, "app.bsky.graph.listitem",
                       bj::object{{"$type", "app.bsky.graph.listitem"},
                                  {"subject", member.did()},
                                  {"list", list.uri()},
                                  {"createdAt", Datetime::now().to_record_string()}});
}

using NetworkLists = NetworkTest;

// Covers both purposes, two curatelist and one modlist, and takes the expected order from a direct
// get_lists call instead of from the order of creation.
TEST_F(NetworkLists, ListsFollowTheFollowingEntry) {
    const Person me = new_person();
    make_list(me, "Friends", "curatelist");
    make_list(me, "Cats", "curatelist");
    make_list(me, "Trolls", "modlist");
    devnet::catch_up();
    const Client client = signed_on(me);

    const Datetime before = Datetime::now();
    const auto results = update(client, action::GetLists{});
    const Datetime after = Datetime::now();
    const auto lists = only<message::NewList>(results);
    // Equal sizes mean the filter dropped nothing, so every result is a NewList and the indexes
    // below are positions in the full answer.
    ASSERT_EQ(lists.size(), results.size());
    ASSERT_EQ(lists.size(), 4u);
    EXPECT_EQ(lists[0].list.id, "Following");
    EXPECT_EQ(lists[0].list.title, "Following");
    EXPECT_GE(lists[0].list.sort_at, before.add_months(24));
    EXPECT_LE(lists[0].list.sort_at, after.add_months(24));
    // The rest in the service's order, whatever their purpose.
    auto listed = run(atproto::get_lists(*me.agent, {.actor = me.did()}));
    ASSERT_TRUE(listed) << error_of(listed);
    // Guards the loop, which reads listed->lists up to index 2 and lists up to index 3.
    ASSERT_EQ(listed->lists.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // The built-in entry takes index 0, so the service's list i is compared with result i + 1:
        // its first list with lists[1], its third with lists[3].
        EXPECT_EQ(lists[i + 1].list.id, listed->lists[i].uri);
        EXPECT_EQ(lists[i + 1].list.title, listed->lists[i].name);
        EXPECT_GE(lists[i + 1].list.sort_at, before);
        EXPECT_LE(lists[i + 1].list.sort_at, after);
    }
    EXPECT_TRUE(lines_at_least(logging::Level::Warn).empty());
}

// Bee is on the list and Cee is not. The same watch is then followed through its poll and its
// removal, with the watch set checked after the watch and after the removal.
TEST_F(NetworkLists, AWatchedListShowsItsMembersPostsNewestFirst) {
    const Person me = new_person(), bee = new_person(), cee = new_person();
    const Written friends = make_list(me, "Friends", "curatelist");
    add_to_list(me, friends, bee);
    const Written b1 = post(bee, "b1");
    // Written between Bee's two posts, so if it were let in it would show up between "b2" and "b1"
    // and break the exact comparison of texts.
    post(cee, "not on the list");
    const Written b2 = post(bee, "b2");
    devnet::catch_up();
    const Client client = signed_on(me);

    const auto results = update(client, action::WatchList{friends.uri()});
    ASSERT_FALSE(results.empty());
    // The page's cursor message comes ahead of its posts. The pointer is checked before it is
    // read, and a failure prints the message that came instead.
    const auto* cursor = std::get_if<message::NewListCursor>(&results[0]);
    ASSERT_NE(cursor, nullptr) << fmt::format("{}", results[0]);
    EXPECT_EQ(cursor->list_id, friends.uri());
    EXPECT_EQ(only<message::NewListCursor>(results).size(), 1u);  // one page
    const auto posts = posts_of(results, friends.uri());
    ASSERT_EQ(texts_of(posts), (std::vector<std::string>{"b2", "b1"}));
    EXPECT_EQ(posts[0], message_for(me, friends.uri(), bee, b2));
    EXPECT_EQ(posts[1], message_for(me, friends.uri(), bee, b1));
    EXPECT_EQ(contents(*client.watched_lists), (std::set<std::string>{"Following", friends.uri()}));

    // The 30-second poll asks for the same page, its cursor included.
    EXPECT_EQ(update(client, action::FetchNewListMessages{friends.uri()}), results);

    // Unwatching sends no message back, so its effect is read from the set: the list's uri is gone
    // and the built-in id remains.
    EXPECT_TRUE(update(client, action::UnWatchList{friends.uri()}).empty());
    EXPECT_EQ(contents(*client.watched_lists), (std::set<std::string>{"Following"}));
    EXPECT_TRUE(lines_at_least(logging::Level::Warn).empty());
}

// Fills one page and leaves exactly one post over, so the second fetch has a known content and
// ends the paging.
TEST_F(NetworkLists, AnOlderPageComesWithTheCursorOfTheNewerOne) {
    const Person me = new_person(), bee = new_person();
    const Written friends = make_list(me, "Friends", "curatelist");
    add_to_list(me, friends, bee);
    // One more than the service's page of a list feed.
    constexpr int count = 51;
    // Kept in the order written, so posts[i] has the text "p" followed by i, and posts[0] is the
    // oldest.
    std::vector<Written> posts;
    for (int i = 0; i < count; ++i) posts.push_back(post(bee, fmt::format("p{}", i)));
    devnet::catch_up();
    const Client client = signed_on(me);

    const auto newest = update(client, action::WatchList{friends.uri()});
    const auto newest_posts = posts_of(newest, friends.uri());
    // With 51 posts the first page holds 50, "p50" down to "p1", which leaves "p0" for the next
    // one. The 1u makes the expected value unsigned, like size().
    ASSERT_EQ(newest_posts.size(), count - 1u);
    EXPECT_EQ(newest_posts.front().text, fmt::format("p{}", count - 1));
    EXPECT_EQ(newest_posts.back().text, "p1");
    const auto cursor = std::get<message::NewListCursor>(newest.at(0)).cursor;
    // A cursor must be present here because one post is still to come; an empty one would ask for
    // no particular page.
    ASSERT_TRUE(cursor);

    // The cursor is handed on exactly as the first page gave it. It marks where that page ended,
    // which is why the answer starts at "p0" and repeats nothing.
    const auto older = update(client, action::FetchList{friends.uri(), cursor});
    // The last page: its cursor message says there is none further.
    const std::vector<Message> expected = {message::NewListCursor{friends.uri(), std::nullopt},
                                           message::NewListMessage{message_for(me, friends.uri(), bee, posts[0])}};
    EXPECT_EQ(older, expected);
    EXPECT_TRUE(lines_at_least(logging::Level::Warn).empty());
}

using NetworkWatchedFeeds = NetworkTest;

// An ordinary feed is put together from the generator's feed and two queries of the user's own
// posts. Here the first fails, and the test checks that the failure stops neither the other two
// nor the watch itself.
TEST_F(NetworkWatchedFeeds, AFeedWhoseGeneratorDoesNotRunStillShowsMyOwnPosts) {
    const Person me = new_person(), bee = new_person();
    // The generator names a service that does not serve feeds: no generator
    // runs on this network, so the AppView cannot give the feed itself.
    const Written cats = write(me, "app.bsky.feed.generator",
                               bj::object{{"$type", "app.bsky.feed.generator"},
                                          {"did", me.did()},
                                          {"displayName", "Cats"},
                                          {"createdAt", Datetime::now().to_record_string()}});
    // Bee's post exists to be answered: it is no post of mine, so it can reach the results just as
    // the parent and root of my reply.
    const Written theirs = post(bee, "theirs");
    const Written mine = post(me, "mine");
    const Written my_reply = reply(me, "my reply", theirs, theirs);
    devnet::catch_up();
    const Client client = signed_on(me);

    const auto results = update(client, action::WatchFeed{cats.uri()});
    // The id joins the watch set although the feed's own page could not be had.
    EXPECT_EQ(contents(*client.watched_feeds), (std::set<std::string>{"Mutuals", cats.uri()}));
    // The feed's own page fails and is logged; my posts and replies come all the same.
    const auto errors = lines_at_least(logging::Level::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].target, "quev_client::cursed");
    EXPECT_TRUE(errors[0].message.starts_with("cursed: error ")) << errors[0].message;
    // Each author feed's page: its cursor (the last page: none), then its posts.
    ASSERT_EQ(results.size(), 7u);
    // The seven results are two cursors and five posts: index 0 is a cursor, 1 is "mine", 2 is a
    // cursor, and 3 to 6 are "my reply", "theirs" as parent, "theirs" as root, and "mine". That is
    // why the cursors are looked for at 0 and 2.
    const Message last_page = message::NewListCursor{cats.uri(), std::nullopt};
    EXPECT_EQ(results[0], last_page);
    EXPECT_EQ(results[2], last_page);
    const auto posts = posts_of(results, cats.uri());
    // My threads, then my posts with my replies (each reply with its parent and root).
    ASSERT_EQ(texts_of(posts), (std::vector<std::string>{"mine", "my reply", "theirs", "theirs", "mine"}));
    EXPECT_EQ(posts[0], message_for(me, cats.uri(), me, mine));
    auto reply_message = message_for(me, cats.uri(), me, my_reply);
    EXPECT_EQ(posts[1], reply_message);
    auto theirs_message = message_for(me, cats.uri(), bee, theirs);
    // My reply counts towards Bee's post, so the plain expected message needs this one statistic
    // raised before the two can be equal.
    theirs_message.stats.replies = 1;
    EXPECT_EQ(posts[2], theirs_message);
}

}  // namespace
}  // namespace quev_client::network
