// Writing records to the PDS and reading them back as the AppView shows them:
// posts, likes, follows, their deletion, and the feeds built from them.

#include "devnet.hpp"

#include "../atproto/net_run.hpp"

#include <atproto/agent.hpp>

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace {

namespace bj = boost::json;
using atproto::Agent;
using devnet::at;
using devnet::error_of;
using net_test::run;

bj::value query(Agent& agent, std::string_view nsid, atproto::Params params) {
    auto answer = run(agent.query(nsid, std::move(params)));
    EXPECT_TRUE(answer) << nsid << ": " << error_of(answer);
    return answer ? *answer : bj::value(nullptr);
}

void delete_record(Agent& agent, std::string_view collection, std::string_view uri) {
    auto deleted = run(agent.procedure("com.atproto.repo.deleteRecord",
                                       bj::object{{"repo", *agent.did()},
                                                  {"collection", collection},
                                                  {"rkey", devnet::rkey_of(uri)}}));
    ASSERT_TRUE(deleted) << error_of(deleted);
}

std::string now() { return "2026-01-02T03:04:05.678Z"; }

TEST(NetworkRecords, PostFollowLikeAndDeleteAsTheAppViewShowsThem) {
    const auto alice_account = devnet::create_account();
    const auto bob_account = devnet::create_account();
    const auto alice = devnet::agent_of(alice_account);
    const auto bob = devnet::agent_of(bob_account);
    const std::string alice_did = alice_account.session.did;

    auto post = run(alice->create_record(alice_did, "app.bsky.feed.post",
                                         bj::object{{"$type", "app.bsky.feed.post"},
                                                    {"text", "hello from the local network \xF0\x9F\x91\x8B"},
                                                    {"createdAt", now()}}));
    ASSERT_TRUE(post) << error_of(post);
    EXPECT_TRUE(post->uri.starts_with("at://" + alice_did + "/app.bsky.feed.post/")) << post->uri;
    auto follow = run(bob->create_record(bob_account.session.did, "app.bsky.graph.follow",
                                         bj::object{{"$type", "app.bsky.graph.follow"},
                                                    {"subject", alice_did},
                                                    {"createdAt", now()}}));
    ASSERT_TRUE(follow) << error_of(follow);
    auto like = run(bob->create_record(bob_account.session.did, "app.bsky.feed.like",
                                       bj::object{{"$type", "app.bsky.feed.like"},
                                                  {"subject", bj::object{{"uri", post->uri}, {"cid", post->cid}}},
                                                  {"createdAt", now()}}));
    ASSERT_TRUE(like) << error_of(like);
    devnet::catch_up();

    const auto timeline = query(*bob, "app.bsky.feed.getTimeline", {{"limit", "10"}});
    EXPECT_EQ(at(timeline, "/feed/0/post/uri"), bj::value(post->uri)) << timeline;
    EXPECT_EQ(at(timeline, "/feed/0/post/record/text"), bj::value("hello from the local network \xF0\x9F\x91\x8B"));

    const auto posts = query(*bob, "app.bsky.feed.getPosts", {{"uris", post->uri}});
    EXPECT_EQ(at(posts, "/posts/0/likeCount"), bj::value(1)) << posts;
    EXPECT_EQ(at(posts, "/posts/0/viewer/like"), bj::value(like->uri));
    EXPECT_EQ(at(posts, "/posts/0/author/did"), bj::value(alice_did));

    const auto follows = query(*bob, "app.bsky.graph.getFollows", {{"actor", bob_account.handle}});
    EXPECT_EQ(at(follows, "/follows/0/did"), bj::value(alice_did)) << follows;
    EXPECT_EQ(at(follows, "/follows/0/viewer/following"), bj::value(follow->uri));
    EXPECT_EQ(at(follows, "/follows/1"), bj::value(nullptr));

    const auto authored = query(*alice, "app.bsky.feed.getAuthorFeed", {{"actor", alice_account.handle}});
    EXPECT_EQ(at(authored, "/feed/0/post/uri"), bj::value(post->uri)) << authored;
    EXPECT_EQ(at(authored, "/feed/1"), bj::value(nullptr));

    delete_record(*bob, "app.bsky.feed.like", like->uri);
    devnet::catch_up();
    const auto unliked = query(*bob, "app.bsky.feed.getPosts", {{"uris", post->uri}});
    EXPECT_EQ(at(unliked, "/posts/0/likeCount"), bj::value(0)) << unliked;
    EXPECT_EQ(at(unliked, "/posts/0/viewer/like"), bj::value(nullptr));

    delete_record(*alice, "app.bsky.feed.post", post->uri);
    devnet::catch_up();
    EXPECT_EQ(at(query(*bob, "app.bsky.feed.getPosts", {{"uris", post->uri}}), "/posts"), bj::value(bj::array{}));
    EXPECT_EQ(at(query(*bob, "app.bsky.feed.getTimeline", {}), "/feed"), bj::value(bj::array{}));
}

TEST(NetworkRecords, RefusedWrites) {
    const auto alice_account = devnet::create_account();
    const auto bob_account = devnet::create_account();
    const auto alice = devnet::agent_of(alice_account);

    struct Case {
        std::string name, repo;
        bj::object record;
        int status;
        std::string error;
    };
    const Case cases[] = {
        {"into another account's repository", bob_account.session.did,
         bj::object{{"$type", "app.bsky.feed.post"}, {"text", "not mine"}, {"createdAt", now()}}, 401, "AuthenticationRequired"},
        {"a post without its text", alice_account.session.did,
         bj::object{{"$type", "app.bsky.feed.post"}, {"createdAt", now()}}, 400, "InvalidRequest"},
        {"a like of nothing", alice_account.session.did,
         bj::object{{"$type", "app.bsky.feed.like"}, {"createdAt", now()}}, 400, "InvalidRequest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string collection(c.record.at("$type").as_string());
        auto created = run(alice->create_record(c.repo, collection, c.record));
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error().kind, atproto::Error::Kind::Http);
        EXPECT_EQ(created.error().status, c.status) << error_of(created);
        EXPECT_EQ(created.error().error, c.error) << error_of(created);
    }

    // Without a session nothing is written, and the service says why.
    Agent anonymous(atproto::Config{.endpoint = devnet::Network::get().pds_url});
    auto created = run(anonymous.create_record(alice_account.session.did, "app.bsky.feed.post",
                                               bj::object{{"text", "who am I"}, {"createdAt", now()}}));
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().status, 401) << error_of(created);
    EXPECT_EQ(created.error().error, "AuthMissing");
}

}  // namespace
