// Posting, replying, liking and unliking against the local network: what the
// client sends back, and what the network then holds.

#include "network_fixture.hpp"

#include <atproto/calls.hpp>

#include <algorithm>
#include <regex>

namespace quev_client::network {
namespace {

namespace action = bluesky::action;
namespace message = bluesky::message;
using bluesky::Message;
using devnet::error_of;
using net_test::run;

// The post at `uri` as `viewer` sees it.
atproto::lexicon::feed::PostView view_of(const Person& viewer, const std::string& uri) {
    auto posts = run(atproto::get_posts(*viewer.agent, {.uris = {uri}}));
    // A post the service does not have is left out of the answer rather than reported as an error,
    // hence the size check. This throws because gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    if (!posts || posts->posts.size() != 1)
        throw std::runtime_error(fmt::format("getPosts {}: {}", uri, error_of(posts)));
    return posts->posts[0];
}

// Requires exactly six fractional digits and a literal Z: 2024-01-02T03:04:05.123456Z matches,
// while .123Z or an offset such as +00:00 does not.
bool has_record_time_form(const boost::json::value& record) {
    static const std::regex form(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z)");
    return std::regex_match(std::string(record.at("createdAt").as_string()), form);
}

using NetworkPosts = NetworkTest;

TEST_F(NetworkPosts, APostAnswersWithTheWindowsIdAndIsOnTheNetwork) {
    const Person me = new_person();
    const Client client = signed_on(me);
    // The text ends in non-ASCII bytes, so the comparisons below also cover text beyond ASCII on
    // its way out and back.
    const std::string text = "hello from the client \xF0\x9F\x91\x8B";

    // The success, then the post as a row once the AppView has it.
    const auto results = update(client, action::JustPost{"Mutuals", text});
    // The size has to be asserted, not just expected, because results[1] is read below.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], Message{message::JustPostSuccess{"Mutuals"}});
    const auto* shown = std::get_if<message::NewListMessage>(&results[1]);
    ASSERT_NE(shown, nullptr) << fmt::format("{}", results[1]);
    EXPECT_EQ(shown->message.text, text);
    EXPECT_TRUE(lines_at_least(logging::Level::Warn).empty());

    // The author feed is served by the AppView, which indexes posts some time after the PDS
    // accepts them.
    devnet::catch_up();
    auto mine = run(atproto::get_author_feed(*me.agent, {.actor = me.did()}));
    ASSERT_TRUE(mine) << error_of(mine);
    ASSERT_EQ(mine->feed.size(), 1u);
    const boost::json::value record = mine->feed[0].post.record.value();
    EXPECT_EQ(record.at("text"), boost::json::value(text));
    EXPECT_TRUE(has_record_time_form(record)) << record;
    // A plain post must leave the reply key out altogether.
    EXPECT_FALSE(record.as_object().contains("reply"));
}

TEST_F(NetworkPosts, ARepliesUnderItsParentInTheParentsThread) {
    const Person me = new_person(), bee = new_person();
    const Written top = post(bee, "top");
    // The client has to look up the parent to build the reply, so the parent must be indexed
    // before the action runs.
    devnet::catch_up();
    const Client client = signed_on(me);

    // The window's idea of the root is not what the record takes.
    const auto first = update(client, action::Lists{"at://a/list", bluesky::lists_action::ReplyToPost{
                                                                       "first reply", top.uri(), "at://not/the/root"}});
    // The success, and the new post once the AppView has it: before the
    // success when it had it at once, after it when it came a moment later.
    ASSERT_FALSE(first.empty());
    ASSERT_LE(first.size(), 2u);
    // The comparison yields 0 or 1 and serves as the index of the success. With one result it is
    // 0; with success then row it is 0; with row then success it is 1. The row, if there is one,
    // is then at 1 - success_at.
    const std::size_t success_at = first.size() == 2 && first[0] != Message{message::JustPostSuccess{"at://a/list"}};
    EXPECT_EQ(first[success_at], Message{message::JustPostSuccess{"at://a/list"}});
    devnet::catch_up();
    auto mine = run(atproto::get_author_feed(*me.agent, {.actor = me.did()}));
    ASSERT_TRUE(mine) << error_of(mine);
    ASSERT_EQ(mine->feed.size(), 1u);
    const auto first_view = mine->feed[0].post;
    if (first.size() == 2) {
        const auto* shown = std::get_if<message::NewListMessage>(&first[1 - success_at]);
        ASSERT_NE(shown, nullptr) << fmt::format("{}", first[1 - success_at]);
        EXPECT_EQ(shown->message.id, first_view.uri);
        EXPECT_EQ(shown->message.text, "first reply");
        EXPECT_EQ(shown->message.list, (bluesky::buddy::List{me.did(), "at://a/list"}));
        EXPECT_EQ(shown->message.reply_to, (bluesky::FeedMessageReply{top.uri(), top.uri()}));
        EXPECT_EQ(shown->message.user.id, me.did());
    }
    auto record = first_view.post_record();
    ASSERT_TRUE(record) << error_of(record);
    ASSERT_TRUE(record->reply);
    // This compares the CID as well as the URI, so the client must have fetched the parent's real
    // CID; the action carried only URIs.
    EXPECT_EQ(record->reply->root, top.ref);
    EXPECT_EQ(record->reply->parent, top.ref);
    EXPECT_TRUE(has_record_time_form(first_view.record.value())) << first_view.record;

    // A reply to that reply stays in the top post's thread.
    const auto second = update(
        client, action::Lists{"at://a/list",
                              bluesky::lists_action::ReplyToPost{"second reply", first_view.uri, first_view.uri}});
    ASSERT_FALSE(second.empty());
    // The row may come before or after the success, or not at all, so the success is searched for
    // at any position.
    EXPECT_NE(std::ranges::find(second, Message{message::JustPostSuccess{"at://a/list"}}), second.end());
    devnet::catch_up();
    mine = run(atproto::get_author_feed(*me.agent, {.actor = me.did()}));
    ASSERT_TRUE(mine) << error_of(mine);
    ASSERT_EQ(mine->feed.size(), 2u);
    // The author feed lists the newest post first, so index 0 is the second reply; the text check
    // confirms it.
    record = mine->feed[0].post.post_record();
    ASSERT_TRUE(record) << error_of(record);
    EXPECT_EQ(record->text, "second reply");
    ASSERT_TRUE(record->reply);
    // The action gave the first reply as both root and parent. The record must still have the top
    // post as its root, which the client can learn only from the parent's own reply field.
    EXPECT_EQ(record->reply->root, top.ref);
    EXPECT_EQ(record->reply->parent, (StrongRef{first_view.uri, first_view.cid}));
    // Only direct replies are counted: the second reply adds to the first reply's count and leaves
    // the top post's at 1.
    EXPECT_EQ(view_of(bee, top.uri()).reply_count, 1);
    EXPECT_EQ(view_of(bee, first_view.uri).reply_count, 1);
    EXPECT_TRUE(lines_at_least(logging::Level::Warn).empty());
}

TEST_F(NetworkPosts, ALikeIsMadeAndUnmade) {
    const Person me = new_person(), bee = new_person();
    const Written liked = post(bee, "like me");
    devnet::catch_up();
    const Client client = signed_on(me);

    const auto like_results = update(client, action::LikePost{liked.uri()});
    ASSERT_EQ(like_results.size(), 1u);
    // This points into like_results, which must stay alive and unchanged because the like's id is
    // used again for the unlike.
    const auto* made = std::get_if<message::PostLiked>(&like_results[0]);
    ASSERT_NE(made, nullptr) << fmt::format("{}", like_results[0]);
    EXPECT_EQ(made->post_id, liked.uri());
    // A like is a record in the liker's own repository, so its URI starts with the DID of the
    // person signed on, not the post's author.
    EXPECT_TRUE(made->like_id.starts_with("at://" + me.did() + "/app.bsky.feed.like/")) << made->like_id;
    devnet::catch_up();
    auto view = view_of(me, liked.uri());
    EXPECT_EQ(view.like_count, 1);
    ASSERT_TRUE(view.viewer);
    // The AppView must report the very record the client announced, which shows that the id is
    // usable for the unlike below.
    EXPECT_EQ(view.viewer->like, made->like_id);

    // Unliking deletes the like record, so the action needs the like's id besides the post's.
    const auto unlike_results = update(client, action::UnLikePost{liked.uri(), made->like_id});
    EXPECT_EQ(unlike_results, std::vector<Message>{message::PostUnLiked{liked.uri()}});
    devnet::catch_up();
    view = view_of(me, liked.uri());
    EXPECT_EQ(view.like_count, 0);
    // With no like left, the viewer state may be missing entirely or present without a like; both
    // pass.
    EXPECT_FALSE(view.viewer && view.viewer->like);
    EXPECT_TRUE(lines_at_least(logging::Level::Warn).empty());
}

TEST_F(NetworkPosts, APostThatIsGoneCannotBeLiked) {
    const Person me = new_person(), bee = new_person();
    const Written gone = post(bee, "soon gone");
    ASSERT_TRUE(run(bee.agent->delete_record(gone.uri())));
    // Waits until the AppView has processed the deletion as well; before that it could still serve
    // the post and the like would go through.
    devnet::catch_up();
    const Client client = signed_on(me);

    // The failure carries the original action back, so the receiver can tell which request it
    // belongs to.
    EXPECT_EQ(
        update(client, action::LikePost{gone.uri()}),
        (std::vector<Message>{message::ActionFailed{action::LikePost{gone.uri()}, "the post could not be found"}}));
    const auto errors = lines_at_least(logging::Level::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, fmt::format("LikePost get_posts {}: not found", gone.uri()));
    // The repository's records are listed directly, so no catch_up is needed to show that no like
    // was written.
    auto likes = run(
        me.agent->query("com.atproto.repo.listRecords", {{"repo", me.did()}, {"collection", "app.bsky.feed.like"}}));
    ASSERT_TRUE(likes) << error_of(likes);
    EXPECT_TRUE(likes->at("records").as_array().empty());
}

}  // namespace
}  // namespace quev_client::network
