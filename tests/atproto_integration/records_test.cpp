// Writing records to the PDS and reading them back as the AppView shows them:
// posts, likes, follows, their deletion, and the feeds built from them.

#include "devnet.hpp"

#include <atproto/agent.hpp>
#include <atproto/calls.hpp>
#include <atproto/datetime.hpp>

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace {

namespace bj = boost::json;
namespace lex = atproto::lexicon;
using atproto::Datetime;
using devnet::error_of;
using net_test::run;

// Ends in a four-byte UTF-8 character, so comparing the text read back also covers characters
// outside ASCII.
const std::string greeting = "hello from the local network \xF0\x9F\x91\x8B";

// Alice posts, Bob follows her and likes the post, and the views are read mostly as Bob. Then the
// like and the post are deleted in turn, with the views read again after each step. New accounts
// make the exact counts possible, since no other test touches them.
TEST(NetworkRecords, PostFollowLikeAndDeleteAsTheAppViewShowsThem) {
    const auto alice_account = devnet::create_account();
    const auto bob_account = devnet::create_account();
    const auto alice = devnet::agent_with(alice_account.session);
    const auto bob = devnet::agent_with(bob_account.session);
    const std::string alice_did = alice_account.session.did;
    const std::string bob_did = bob_account.session.did;

    auto post =
        run(alice->create_record(alice_did, "app.bsky.feed.post",
                                 lex::feed::PostRecord{.text = greeting, .created_at = Datetime::now()}.to_json()));
    ASSERT_TRUE(post) << error_of(post);
    // The server picks the record key, so just the part before it can be foretold: repository and
    // collection.
    EXPECT_TRUE(post->uri.starts_with("at://" + alice_did + "/app.bsky.feed.post/")) << post->uri;
    // No typed follow record: the client never follows anyone.
    auto follow = run(bob->create_record(bob_did, "app.bsky.graph.follow",
                                         bj::object{{"$type", "app.bsky.graph.follow"},
                                                    {"subject", alice_did},
                                                    {"createdAt", Datetime::now().to_record_string()}}));
    ASSERT_TRUE(follow) << error_of(follow);
    // A like points at its post by URI and CID, both taken from the answer to the write.
    const lex::repo::StrongRef post_ref{.uri = post->uri, .cid = post->cid};
    auto like =
        run(bob->create_record(bob_did, "app.bsky.feed.like",
                               lex::feed::LikeRecord{.subject = post_ref, .created_at = Datetime::now()}.to_json()));
    ASSERT_TRUE(like) << error_of(like);
    // Writes go to the PDS but the views come from the AppView, which follows behind. Without this
    // wait the reads below could miss the records.
    devnet::catch_up();

    auto timeline = run(atproto::get_timeline(*bob, {.limit = 10}));
    ASSERT_TRUE(timeline) << error_of(timeline);
    // Bob follows just Alice and she has written one post, so one entry is expected.
    ASSERT_EQ(timeline->feed.size(), 1u);
    EXPECT_EQ(timeline->feed[0].post.uri, post->uri);
    EXPECT_EQ(timeline->feed[0].post.author.handle, alice_account.handle);
    // The view carries the record as the author wrote it; reading it as a post can fail, so the
    // result is checked before use.
    auto record = timeline->feed[0].post.post_record();
    ASSERT_TRUE(record) << error_of(record);
    EXPECT_EQ(record->text, greeting);

    auto posts = run(atproto::get_posts(*bob, {.uris = {post->uri}}));
    ASSERT_TRUE(posts) << error_of(posts);
    ASSERT_EQ(posts->posts.size(), 1u);
    EXPECT_EQ(posts->posts[0].like_count, 1);
    ASSERT_TRUE(posts->posts[0].viewer);
    // Viewer state depends on who asks: for Bob it holds the URI of his own like, the same one
    // that is deleted further down.
    EXPECT_EQ(posts->posts[0].viewer->like, like->uri);
    EXPECT_EQ(posts->posts[0].author.did, alice_did);

    auto follows = run(atproto::get_follows(*bob, {.actor = bob_account.handle}));
    ASSERT_TRUE(follows) << error_of(follows);
    EXPECT_EQ(follows->subject.did, bob_did);
    ASSERT_EQ(follows->follows.size(), 1u);
    EXPECT_EQ(follows->follows[0].did, alice_did);
    ASSERT_TRUE(follows->follows[0].viewer);
    // Again from Bob's side: the URI of his follow record, not of Alice's profile.
    EXPECT_EQ(follows->follows[0].viewer->following, follow->uri);

    auto authored = run(atproto::get_author_feed(*alice, {.actor = alice_account.handle}));
    ASSERT_TRUE(authored) << error_of(authored);
    ASSERT_EQ(authored->feed.size(), 1u);
    EXPECT_EQ(authored->feed[0].post.uri, post->uri);

    // Taking back a like means deleting its record, so the URI from the create call has to be
    // kept.
    auto unliked = run(bob->delete_record(like->uri));
    ASSERT_TRUE(unliked) << error_of(unliked);
    devnet::catch_up();
    posts = run(atproto::get_posts(*bob, {.uris = {post->uri}}));
    ASSERT_TRUE(posts) << error_of(posts);
    ASSERT_EQ(posts->posts.size(), 1u);
    EXPECT_EQ(posts->posts[0].like_count, 0);
    // Holds both when the viewer state is absent and when it is there without a like.
    EXPECT_FALSE(posts->posts[0].viewer && posts->posts[0].viewer->like);

    auto deleted = run(alice->delete_record(post->uri));
    ASSERT_TRUE(deleted) << error_of(deleted);
    devnet::catch_up();
    posts = run(atproto::get_posts(*bob, {.uris = {post->uri}}));
    ASSERT_TRUE(posts) << error_of(posts);
    // A deleted post is no error: the call succeeds and leaves it out.
    EXPECT_TRUE(posts->posts.empty());
    timeline = run(atproto::get_timeline(*bob, {}));
    ASSERT_TRUE(timeline) << error_of(timeline);
    // Bob still follows Alice, so the timeline is empty because the post is gone.
    EXPECT_TRUE(timeline->feed.empty());
}

// Each refused write must come back with its own status and error name, so one refusal cannot
// stand in for another.
TEST(NetworkRecords, RefusedWrites) {
    const auto alice_account = devnet::create_account();
    const auto bob_account = devnet::create_account();
    const auto alice = devnet::agent_with(alice_account.session);
    const std::string now = Datetime::now().to_record_string();

    struct Case {
        std::string name, repo;
        bj::object record;
        int status;
        std::string error;
    };
    // The first record is complete and just the repository is wrong, hence 401. The other two go
    // to Alice's own repository but lack a required field, "text" or "subject", hence 400.
    const Case cases[] = {
        {"into another account's repository", bob_account.session.did,
         bj::object{{"$type", "app.bsky.feed.post"}, {"text", "not mine"}, {"createdAt", now}}, 401,
         "AuthenticationRequired"},
        {"a post without its text", alice_account.session.did,
         bj::object{{"$type", "app.bsky.feed.post"}, {"createdAt", now}}, 400, "InvalidRequest"},
        {"a like of nothing", alice_account.session.did,
         bj::object{{"$type", "app.bsky.feed.like"}, {"createdAt", now}}, 400, "InvalidRequest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken from the record's own type, so a mismatch between the two cannot be what gets the
        // write refused.
        const std::string collection(c.record.at("$type").as_string());
        auto created = run(alice->create_record(c.repo, collection, c.record));
        // Stops the whole test if a write is accepted, as there would be no error to read below.
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error().kind, atproto::Error::Kind::Http);
        EXPECT_EQ(created.error().status, c.status) << error_of(created);
        EXPECT_EQ(created.error().error, c.error) << error_of(created);
    }

    // Without a session nothing is written, and the service says why.
    atproto::Agent anonymous(atproto::Config{.endpoint = devnet::settings().service_url});
    // Record and repository are in order, so the absent session is the cause. The status is 401 as
    // for a foreign repository; the error name tells the two apart.
    auto created = run(
        anonymous.create_record(alice_account.session.did, "app.bsky.feed.post",
                                lex::feed::PostRecord{.text = "who am I", .created_at = Datetime::now()}.to_json()));
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().status, 401) << error_of(created);
    EXPECT_EQ(created.error().error, "AuthMissing");
}

}  // namespace
