// Posting, replying, liking and unliking against the fake service.

#include "feeds_harness.hpp"

#include <quev_client/bluesky/posts_feeds.hpp>

#include <atproto/lexicon/feed.hpp>
#include <atproto/lexicon/graph.hpp>

#include <boost/json/serialize.hpp>

#include <gmock/gmock.h>

#include <regex>

namespace {

namespace bj = boost::json;
namespace message = quev_client::bluesky::message;
namespace action = quev_client::bluesky::action;
using logging::Level;
using quev_client::bluesky::Message;
using quev_client::testing::alice_did;
using quev_client::testing::at;
using quev_client::testing::text;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

const std::string bob_did = "did:plc:bob00000000000000000000000";
// The cid that add_bob_post gives a post unless told otherwise. root_cid differs from it, so a
// test can tell which post a reference was taken from.
const std::string parent_cid = "bafyreib6epubmabzlffdhckpmvsodmjuro6xuaei2qwevs3t52xnlhaatu";
const std::string root_cid = "bafyreibopuwahkkqplrgl3hvwu2wrbnfgoj2eau5eqjzjglsmwq2ewxpyy";

// Accepts just the written form of record times: UTC with exactly six fraction digits. The type is
// checked first because get_string requires a value that is a string. The regex is static so that
// it is compiled once.
bool is_record_time(const bj::value& v) {
    static const std::regex form(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z)");
    return v.is_string() && std::regex_match(std::string(v.get_string()), form);
}

// Adds two helpers to the action fixture: stored reads what the client wrote to the repository,
// and add_bob_post puts posts by another account into the feed service. The two stores are
// separate, so Bob's posts do not show up in stored.
class Posts : public quev_client::testing::ActionTest {
protected:
    // The stored records of one collection.
    std::vector<std::pair<std::string, bj::object>> stored(std::string_view collection) const {
        // Holds copies of the records, so the result stays valid while later actions change the
        // store. Tests take back() as the newest record, which relies on all() listing later
        // records last.
        std::vector<std::pair<std::string, bj::object>> out;
        for (const auto& [uri, record] : records_.all()) {
            // The slashes on both sides make the collection match as a whole, so
            // "app.bsky.feed.post" does not also match "app.bsky.feed.postgate".
            if (uri.find(fmt::format("/{}/", collection)) != std::string::npos)
                out.emplace_back(uri, record.as_object());
        }
        return out;
    }

    // Returns the address of the new post, which is what the actions take to name it. The cid can
    // be set apart so that a test can show it was looked up and not assumed.
    std::string add_bob_post(std::string_view rkey, bj::object record, const std::string& cid = parent_cid) {
        const std::string uri = fmt::format("at://{}/app.bsky.feed.post/{}", bob_did, rkey);
        feeds_.add_post(fake_service::Feeds::post_view(uri, cid, bob_did, std::move(record)));
        return uri;
    }
};

bj::object post_record(std::string_view text) {
    return bj::object{{"$type", "app.bsky.feed.post"}, {"text", text}, {"createdAt", "2025-01-01T00:00:00.000Z"}};
}

// The third field of ReplyToPost is the root as the user interface believes it to be. It names an
// unrelated post here, to show that it has no effect. The client fetches the parent: if that post
// is itself a reply, its root is passed on, otherwise the parent becomes the root.
TEST_F(Posts, AReplyTakesItsRootFromTheParentNeverFromTheRequest) {
    const std::string root_uri = fmt::format("at://{}/app.bsky.feed.post/root", bob_did);
    // The extra "note" field shows that the root reference is copied whole from the parent, not
    // rebuilt from its uri and cid.
    const bj::object root_ref{{"uri", root_uri}, {"cid", root_cid}, {"note", "kept"}};
    bj::object reply_record = post_record("a reply");
    reply_record["reply"] =
        bj::object{{"root", root_ref}, {"parent", bj::object{{"uri", root_uri}, {"cid", root_cid}}}};

    struct Case {
        std::string name;
        std::string parent;
        bj::object expected_root;
    };
    const std::string top = add_bob_post("top", post_record("top level"));
    const std::string mid = add_bob_post("mid", reply_record);
    const std::vector<Case> cases{
        {"top-level parent is its own root", top, bj::object{{"uri", top}, {"cid", parent_cid}}},
        {"reply parent passes its root on, extra fields and all", mid, root_ref},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases write to the same store, so the second finds the first one's reply there
        // already. Counting beforehand lets each case check that it added exactly one post.
        const auto before = stored("app.bsky.feed.post").size();
        const auto done =
            run(action::Lists{"list-7", quev_client::bluesky::lists_action::ReplyToPost{
                                            "hello", c.parent, "at://did:plc:elsewhere/app.bsky.feed.post/x"}});
        const auto posts = stored("app.bsky.feed.post");
        ASSERT_EQ(posts.size(), before + 1);
        const auto& [uri, record] = posts.back();
        EXPECT_EQ(text(record.at("text")), "hello");
        EXPECT_TRUE(is_record_time(record.at("createdAt"))) << record.at("createdAt");
        // Objects compare by content, whatever the order of their keys. For "top" the expected
        // root is the post itself, and for "mid" it is root_ref, although the parent checked next
        // is "mid" in both fields.
        EXPECT_EQ(record.at("reply").at("root"), bj::value(c.expected_root));
        EXPECT_EQ(record.at("reply").at("parent"), bj::value(bj::object{{"uri", c.parent}, {"cid", parent_cid}}));
        EXPECT_EQ(record.size(), 4u) << bj::serialize(record);  // $type, text, createdAt, reply

        // The new post comes back as a row of the list, then the success.
        ASSERT_THAT(done.results, SizeIs(2));
        // The fake service indexes the reply at once here, so the first look finds it and the row
        // goes out ahead of the success. When indexing takes longer the order is reversed, as a
        // later test shows.
        const auto* shown = std::get_if<message::NewListMessage>(done.results[0].get());
        ASSERT_NE(shown, nullptr) << fmt::format("{}", done.results[0]);
        EXPECT_EQ(shown->message.id, uri);
        EXPECT_EQ(shown->message.list_id, "list-7");
        EXPECT_EQ(shown->message.text, "hello");
        ASSERT_TRUE(shown->message.reply_to.has_value());
        EXPECT_EQ(shown->message.reply_to->parent, c.parent);
        EXPECT_EQ(*done.results[1], Message(message::JustPostSuccess{"list-7"}));
        EXPECT_EQ(done.errors(), 0u);
    }
}

// The reply has been written once the service accepts it. Failing to read it back costs the row in
// the list but must not turn the result into an error, or the user might send the same reply
// twice.
TEST_F(Posts, AReplyThatCannotBeReadBackStillSucceeds) {
    const std::string parent = add_bob_post("p", post_record("parent"));
    feeds_.set_index_records(false);  // the new post is never indexed
    // The root is left empty and the reply still goes through, since the root is taken from the
    // parent.
    const auto done = run(action::Lists{"list-7", quev_client::bluesky::lists_action::ReplyToPost{"hi", parent, ""}});
    EXPECT_THAT(done.messages(), ElementsAre(Message(message::JustPostSuccess{"list-7"})));
    // The parent, then the new post at once and six times more, for about 3 s.
    EXPECT_EQ(calls("app.bsky.feed.getPosts"), 8u);
    EXPECT_EQ(stored("app.bsky.feed.post").size(), 1u);
    EXPECT_EQ(done.errors(), 0u);
}

// The service indexes a new post a moment after creating it: the post comes
// back as a row as soon as it is there, after the success that clears the editor.
TEST_F(Posts, OwnPostsShowOnceTheServiceHasIndexedThem) {
    const std::string parent = add_bob_post("p", post_record("parent"));
    // Long enough that the look made right after creating the post misses it, and short enough
    // that one of the repeated looks finds it before the client gives up.
    feeds_.set_index_delay(std::chrono::milliseconds(700));
    struct Case {
        std::string name;
        quev_client::bluesky::Action action;
    };
    const std::vector<Case> cases{
        {"post", action::JustPost{"Mutuals", "my post"}},
        {"reply", action::Lists{"Mutuals", quev_client::bluesky::lists_action::ReplyToPost{"my post", parent, ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server's counter runs on through both cases, so the looks of one case are the
        // difference from this starting value.
        const auto looked_before = calls("app.bsky.feed.getPosts");
        const auto done = run(c.action);
        ASSERT_THAT(done.results, SizeIs(2));
        // The success comes first in both cases, so the editor need not wait for the index. The
        // row follows as a second result of the same action.
        EXPECT_EQ(*done.results[0], Message(message::JustPostSuccess{"Mutuals"}));
        const auto* shown = std::get_if<message::NewListMessage>(done.results[1].get());
        ASSERT_NE(shown, nullptr) << fmt::format("{}", done.results[1]);
        // The row carries the address under which the post was stored, and back() is the newest
        // record, so the second case compares with its own post and not with the first one's.
        EXPECT_EQ(shown->message.id, stored("app.bsky.feed.post").back().first);
        EXPECT_EQ(shown->message.list_id, "Mutuals");
        EXPECT_EQ(shown->message.text, "my post");
        EXPECT_EQ(shown->message.user.id, alice_did);
        EXPECT_GE(calls("app.bsky.feed.getPosts") - looked_before, 2u);  // not there at the first look
        EXPECT_EQ(done.errors(), 0u);
    }
}

// All three failures happen while the parent is being fetched or decoded, before anything is
// written. No JustPostSuccess may follow, since that would clear the editor and lose the text.
TEST_F(Posts, AFailedReplyLogsTheRequestAndSendsOnlyItsFailure) {
    const std::string not_a_post = fmt::format("at://{}/app.bsky.feed.post/odd", bob_did);
    // The text is a number where a post needs a string. The post can be fetched but does not
    // decode, and the error names the field, which is what the second case looks for.
    feeds_.add_post(fake_service::Feeds::post_view(not_a_post, parent_cid, bob_did, bj::object{{"text", 5}}));
    struct Case {
        std::string name;
        std::string parent;
        bool signed_on;
        std::string error;
    };
    const std::vector<Case> cases{
        {"unknown parent", fmt::format("at://{}/app.bsky.feed.post/gone", bob_did), true, "post not found"},
        {"parent record is not a post", not_a_post, true, "text"},
        {"signed off", not_a_post, false, "Authentication Required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const quev_client::bluesky::lists_action::ReplyToPost reply{"hi", c.parent, "root"};
        const auto done = run(action::Lists{"list-7", reply}, c.signed_on);
        ASSERT_THAT(done.results, SizeIs(1));
        const auto& failed = std::get<message::ActionFailed>(*done.results[0]);
        // The failure returns the complete action with list id, text and parent, so its receiver
        // knows exactly which request went wrong.
        EXPECT_EQ(failed.action, quev_client::bluesky::Action(action::Lists{"list-7", reply}));
        EXPECT_FALSE(failed.reason.empty());
        // The log prefix is the formatted inner action, ReplyToPost with its fields, and not the
        // Lists action around it.
        const auto lines = done.logged(Level::Error, fmt::format("{}: ", quev_client::bluesky::ListsAction(reply)));
        ASSERT_THAT(lines, SizeIs(1));
        EXPECT_THAT(lines[0], HasSubstr(c.error));
        // The count is never reset, so zero here also covers the cases before this one.
        EXPECT_EQ(calls("com.atproto.repo.createRecord"), 0u);
    }
}

// The text must reach the record unchanged: the leading and trailing spaces and the line break are
// kept. A post that is not a reply has just $type, text and createdAt, hence three fields.
TEST_F(Posts, APlainPostIsWrittenAsGivenAndShownAfterTheSuccess) {
    const auto done = run(action::JustPost{"Mutuals", "  hello\nworld  "});
    const auto posts = stored("app.bsky.feed.post");
    ASSERT_THAT(posts, SizeIs(1));
    EXPECT_EQ(text(posts[0].second.at("text")), "  hello\nworld  ");
    EXPECT_EQ(text(posts[0].second.at("$type")), "app.bsky.feed.post");
    EXPECT_TRUE(is_record_time(posts[0].second.at("createdAt")));
    EXPECT_EQ(posts[0].second.size(), 3u);
    // For a plain post the success goes out first even though the post is indexed at once, whereas
    // a reply found at the first look is shown before its success.
    ASSERT_THAT(done.results, SizeIs(2));
    EXPECT_EQ(*done.results[0], Message(message::JustPostSuccess{"Mutuals"}));
    const auto* shown = std::get_if<message::NewListMessage>(done.results[1].get());
    ASSERT_NE(shown, nullptr) << fmt::format("{}", done.results[1]);
    EXPECT_EQ(shown->message.id, posts[0].first);
    // A single look is enough when the post is there straight away; the repeats are for posts that
    // are not yet indexed. The check stands before the second run, which uses the same server.
    EXPECT_EQ(calls("app.bsky.feed.getPosts"), 1u);

    // Signed off, the one result is the failure with the action inside. The log line has to name
    // the feed as well as the reason.
    const auto signed_off = run(action::JustPost{"feed-9", "x"}, false);
    EXPECT_THAT(
        signed_off.messages(),
        ElementsAre(Message(message::ActionFailed{action::JustPost{"feed-9", "x"}, "Authentication Required"})));
    ASSERT_EQ(signed_off.errors(), 1u);
    EXPECT_THAT(signed_off.logged(Level::Error, "JustPost"),
                ElementsAre(AllOf(HasSubstr("feed-9"), HasSubstr("Authentication Required"))));
}

// Calls to_json on the record types directly, without the service. A time on a whole second must
// still be written with ".000000", and anything finer than a microsecond is cut, not rounded: 999
// nanoseconds give .000000 and not .000001.
TEST_F(Posts, RecordTimesKeepSixFractionDigitsEvenAtMicrosecondZero) {
    namespace feed = atproto::lexicon::feed;
    const auto whole = at("2025-01-02T03:04:05Z");
    const auto nanos = at("2025-01-02T03:04:05.000000999Z");  // below a microsecond: cut
    for (const auto& t : {whole, nanos}) {
        EXPECT_EQ(text(feed::PostRecord{.text = "x", .created_at = t}.to_json().at("createdAt")),
                  "2025-01-02T03:04:05.000000Z");
        EXPECT_EQ(
            text(feed::LikeRecord{.subject = {.uri = "at://a/b/c", .cid = parent_cid}, .created_at = t}.to_json().at(
                "createdAt")),
            "2025-01-02T03:04:05.000000Z");
        EXPECT_EQ(
            text(atproto::lexicon::graph::BlockRecord{.subject = bob_did, .created_at = t}.to_json().at("createdAt")),
            "2025-01-02T03:04:05.000000Z");
    }
}

TEST_F(Posts, ALikeNamesThePostAtItsCurrentVersion) {
    // The post gets root_cid in place of the default. LikePost carries just the address, so
    // finding this cid in the like record proves that the client fetched the post to learn it.
    const std::string post = add_bob_post("liked", post_record("nice"), root_cid);
    const auto done = run(action::LikePost{post});
    const auto likes = stored("app.bsky.feed.like");
    ASSERT_THAT(likes, SizeIs(1));
    EXPECT_EQ(likes[0].second.at("subject"), bj::value(bj::object{{"uri", post}, {"cid", root_cid}}));
    EXPECT_TRUE(is_record_time(likes[0].second.at("createdAt")));
    EXPECT_FALSE(likes[0].second.contains("via"));
    // like_id is the address of the like record, not of the post. The user interface needs it
    // later, because UnLikePost deletes by that address.
    EXPECT_THAT(done.messages(), ElementsAre(Message(message::PostLiked{.post_id = post, .like_id = likes[0].first})));
}

// The request for the post succeeds but the answer does not contain it. Without a cid there is
// nothing to refer to, so the like ends before a record is created.
TEST_F(Posts, LikingAPostTheServiceDoesNotKnowSendsOnlyTheFailure) {
    const std::string gone = fmt::format("at://{}/app.bsky.feed.post/gone", bob_did);
    const auto done = run(action::LikePost{gone});
    EXPECT_THAT(done.messages(),
                ElementsAre(Message(message::ActionFailed{action::LikePost{gone}, "the post could not be found"})));
    EXPECT_THAT(done.logged(Level::Error, "LikePost get_posts "),
                ElementsAre(fmt::format("LikePost get_posts {}: not found", gone)));
    EXPECT_EQ(calls("com.atproto.repo.createRecord"), 0u);
}

TEST_F(Posts, UnlikingDeletesTheLikeRecord) {
    // The content of the record does not matter, since the deletion goes by its address alone.
    // That is why something that is no like at all will do.
    const std::string like = records_.put(alice_did, "app.bsky.feed.like", "3like", bj::object{{"text", "x"}});
    const auto done = run(action::UnLikePost{.post_id = "at://p", .like_id = like});
    EXPECT_THAT(done.messages(), ElementsAre(Message(message::PostUnLiked{"at://p"})));
    EXPECT_FALSE(records_.get(like).has_value());
}

// The like id is taken apart into repository, collection and record key before any request. The
// values fail at different points: empty, a web link, no record key, no collection, a collection
// that is not a valid name, and a key with a space.
TEST_F(Posts, UnlikingWithABadLikeIdMakesNoRequest) {
    for (const std::string like_id :
         {"", "https://bsky.app/profile/x/post/y", "at://did:plc:x/app.bsky.feed.like", "at://did:plc:x",
          "at://did:plc:x/not an nsid/3like", "at://did:plc:x/app.bsky.feed.like/bad key"}) {
        SCOPED_TRACE(like_id);
        const auto done = run(action::UnLikePost{.post_id = "at://p", .like_id = like_id});
        ASSERT_THAT(done.results, SizeIs(1));
        // std::get throws if the result is another message, which fails the test. The action comes
        // back with the bad like id as given.
        EXPECT_EQ(std::get<message::ActionFailed>(*done.results[0]).action,
                  quev_client::bluesky::Action(action::UnLikePost{.post_id = "at://p", .like_id = like_id}));
        EXPECT_THAT(done.logged(Level::Error, "UnLikePost delete_record: "), SizeIs(1));
    }
    // Checked once after the loop, so none of the six ids may have led to a deletion.
    EXPECT_EQ(calls("com.atproto.repo.deleteRecord"), 0u);
}

}  // namespace
