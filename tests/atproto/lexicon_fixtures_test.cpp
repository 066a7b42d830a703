// Every captured answer of the service decodes into its typed view.

#include <atproto/lexicon/actor.hpp>
#include <atproto/lexicon/feed.hpp>
#include <atproto/lexicon/graph.hpp>
#include <atproto/lexicon/labeler.hpp>
#include <atproto/lexicon/moderation.hpp>
#include <atproto/lexicon/repo.hpp>
#include <atproto/lexicon/unspecced.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace atproto;
using namespace atproto::lexicon;

// Reads in binary so the bytes reach the decoder unchanged. A file that cannot be opened is
// recorded as a failure but does not stop the test: the function then returns an empty string, and
// the decoder gets that as its body.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(QUEV_TEST_FIXTURES) + "/service/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A failed decode is recorded with the file name and the error, and the caller gets a default T
// instead, so the test goes on. That is why the tests assert a size or a presence before they
// index or dereference: a default page has no items to look at. T has to be default constructible
// for this.
template <typename T>
T decoded(const std::string& name) {
    auto result = decode<T>(fixture(name));
    if (!result) ADD_FAILURE() << name << ": " << fmt::format("{}", result.error());
    return result ? std::move(*result) : T{};
}

// These identifiers are part of the captured answers and have to change together with them. The
// captures were made with alice as the viewer, so viewer states such as likes and follows are
// hers.
const std::string alice = "did:plc:gs2zlpvk4go3levyavdpnkby";
// The root of the thread that several captures share: carol replies to this post, and alice
// replies to carol.
const std::string bob_post = "at://did:plc:gqen4jjaaq4sftxy3g3yi7sd/app.bsky.feed.post/3n4tkybzof22u";
const std::string carol_reply = "at://did:plc:jvya4fdvvrx23jwigmcgywbu/app.bsky.feed.post/3n4tkychpm22u";

// Works through a table of captures and compares only the shape of each page: the number of items,
// whether a cursor came with it, and whether each post's record can be read.
TEST(LexiconFixtures, EveryFeedPageDecodes) {
    struct Case {
        std::string file;
        std::size_t items;
        // Whether the answer carries a cursor. The second timeline page still has one, so being a
        // later page does not mean being the last.
        bool cursor;
    };
    // The list type is spelled out because a bare braced list of braced rows gives the compiler
    // nothing to deduce Case from.
    for (const auto& c : std::initializer_list<Case>{
             {"getTimeline.json", 5, false},
             {"getTimeline.page1.json", 2, true},
             {"getTimeline.page2.json", 2, true},
             {"getTimeline.before-block.json", 7, false},
             {"getTimeline.blocked-author-shapes.json", 6, false},
             {"getAuthorFeed.posts_and_author_threads.json", 2, false},
             {"getAuthorFeed.posts_with_replies.json", 3, false},
             {"getListFeed.json", 2, false},
         }) {
        // Names the file in each failure below, since all rows share the same expectations.
        SCOPED_TRACE(c.file);
        const auto page = decoded<feed::FeedPage>(c.file);
        EXPECT_EQ(page.feed.size(), c.items);
        EXPECT_EQ(page.cursor.has_value(), c.cursor);
        for (const auto& item : page.feed) {
            // The page decoding does not prove that the records do: post_record() gives a result
            // of its own, which is checked for each post, with the post's address in the message.
            const auto record = item.post.post_record();
            EXPECT_TRUE(record) << item.post.uri;
        }
    }
}

TEST(LexiconFixtures, TimelineCarriesRepliesLikesAndTimes) {
    const auto page = decoded<feed::FeedPage>("getTimeline.json");
    // Has to stop the test on a mismatch, because the items at 0, 2 and 4 are indexed below.
    ASSERT_EQ(page.feed.size(), 5u);

    // A post that claims a creation time a day after it was indexed.
    const auto& future = page.feed[0].post;
    EXPECT_EQ(future.author.handle, "alice.test");
    EXPECT_EQ(future.author.display_name, "Alice");
    // This time has milliseconds and the creation time below has none; each has to print in the
    // form it has here. The record's date is a day ahead of this one to the second, and the
    // decoder must keep both as they are, without clamping or swapping them.
    EXPECT_EQ(future.indexed_at.to_string(), "2026-12-17T03:46:38.390Z");
    const auto future_record = future.post_record();
    ASSERT_TRUE(future_record);
    EXPECT_EQ(future_record->text, "alice post dated one day in the future");
    EXPECT_EQ(future_record->created_at.to_string(), "2026-12-18T03:46:38Z");
    EXPECT_EQ(future_record->langs, std::vector<std::string>{"en"});
    EXPECT_FALSE(future_record->reply);
    EXPECT_FALSE(page.feed[0].reply);
    EXPECT_FALSE(page.feed[0].reason);
    EXPECT_EQ(future.like_count, 0);

    // alice's reply to carol's reply to bob: hydrated root and parent.
    const auto& item = page.feed[2];
    ASSERT_TRUE(item.reply);
    // Root and parent are variants, and get_if gives null when another kind is held, such as a
    // post that was not found or is blocked. Both pointers are asserted before they are used.
    const auto* root = std::get_if<feed::PostView>(&item.reply->root);
    const auto* parent = std::get_if<feed::PostView>(&item.reply->parent);
    ASSERT_TRUE(root && parent);
    EXPECT_EQ(root->uri, bob_post);
    EXPECT_EQ(parent->uri, carol_reply);
    // The author of the post that the parent answers. The parent is carol's reply to bob, so this
    // is bob, who is also the root's author in so short a thread.
    ASSERT_TRUE(item.reply->grandparent_author);
    EXPECT_EQ(item.reply->grandparent_author->handle, "bob.test");
    // The same two links are checked a second time in the record itself, where they are plain
    // references rather than full posts. The view and the record are decoded separately, so one
    // can be right while the other is wrong.
    const auto record = item.post.post_record();
    ASSERT_TRUE(record && record->reply);
    EXPECT_EQ(record->reply->root.uri, bob_post);
    EXPECT_EQ(record->reply->parent.uri, carol_reply);

    // bob's post: liked by the viewer; author is a mutual.
    const auto& bob = page.feed[4].post;
    ASSERT_TRUE(bob.viewer);
    // The viewer's like is the address of the like record, in alice's own repository, not a flag.
    EXPECT_EQ(bob.viewer->like, "at://did:plc:gs2zlpvk4go3levyavdpnkby/app.bsky.feed.like/3n4tkykvig22u");
    ASSERT_TRUE(bob.author.viewer);
    // Both directions have to be present for a mutual follow; the test on the repost below shows
    // the case with only one.
    EXPECT_TRUE(bob.author.viewer->following);
    EXPECT_TRUE(bob.author.viewer->followed_by);
    EXPECT_EQ(bob.like_count, 1);
    EXPECT_EQ(bob.reply_count, 1);
}

TEST(LexiconFixtures, RepostReasonAndOneWayFollow) {
    const auto page = decoded<feed::FeedPage>("getTimeline.before-block.json");
    // Points into page.feed, so the page must stay alive and unchanged while it is used. If
    // several items had a reason, the last would win.
    const feed::FeedViewPost* reposted = nullptr;
    for (const auto& item : page.feed) {
        if (item.reason) reposted = &item;
    }
    ASSERT_TRUE(reposted);
    // The reason is an optional variant: the star unwraps the optional and the ampersand hands the
    // variant's address to get_if. This relies on the loop having picked only an item with a
    // reason.
    const auto* repost = std::get_if<feed::ReasonRepost>(&*reposted->reason);
    ASSERT_TRUE(repost);
    // The reason names who reposted, carol, while the post keeps its own author, dave. The address
    // and the index time here belong to the repost record, not to the post.
    EXPECT_EQ(repost->by.handle, "carol.test");
    EXPECT_EQ(repost->uri, "at://did:plc:jvya4fdvvrx23jwigmcgywbu/app.bsky.feed.repost/3n4tkydp7bk2u");
    EXPECT_EQ(repost->indexed_at.to_string(), "2026-12-17T03:46:29.812Z");
    EXPECT_EQ(reposted->post.author.handle, "dave.test");
    ASSERT_TRUE(reposted->post.author.viewer);
    EXPECT_TRUE(reposted->post.author.viewer->following);
    // Alice follows dave but he does not follow her, so the missing direction must read as absent.
    EXPECT_FALSE(reposted->post.author.viewer->followed_by);
}

TEST(LexiconFixtures, PostsWithLabelsAndEmptyAnswers) {
    const auto bob = decoded<feed::GetPostsOutput>("getPosts.bob.json");
    ASSERT_EQ(bob.posts.size(), 1u);
    EXPECT_EQ(bob.posts[0].uri, bob_post);
    EXPECT_EQ(bob.posts[0].cid, "bafyreiexlbz4qirbjtnag6vk4emku2xx5ciqcjcb7ohz5d6qhp47ncbtui");

    const auto reply = decoded<feed::GetPostsOutput>("getPosts.alice-reply.json");
    ASSERT_EQ(reply.posts.size(), 1u);
    const auto record = reply.posts[0].post_record();
    ASSERT_TRUE(record && record->reply);
    EXPECT_EQ(record->reply->root.uri, bob_post);
    EXPECT_EQ(record->reply->parent.cid, "bafyreigo7i5hdvzrbl73sgfi6rnujixohm65ji45pvj35vvcc6ixhjnose");

    // An answer without posts is a success. A failed decode would also give an empty list, but
    // decoded() has by then recorded the failure, so the two cannot be confused.
    EXPECT_TRUE(decoded<feed::GetPostsOutput>("getPosts.nonexistent.json").posts.empty());
    EXPECT_TRUE(decoded<feed::GetPostsOutput>("getPosts.dave-blocked.json").posts.empty());

    const auto labeled = decoded<feed::GetPostsOutput>("getPosts.labeled.json");
    ASSERT_EQ(labeled.posts.size(), 2u);
    ASSERT_EQ(labeled.posts[0].labels.size(), 1u);
    // A label on a post: its uri is the post's address, and its cid is the one that alice's reply
    // gives for its parent above, so both refer to the same version of carol's post.
    const auto& spam = labeled.posts[0].labels[0];
    EXPECT_EQ(spam.val, "spam");
    EXPECT_EQ(spam.src, "did:plc:5quu3u7igo2kxyclofroe2qr");
    EXPECT_EQ(spam.uri, carol_reply);
    EXPECT_EQ(spam.cid, "bafyreigo7i5hdvzrbl73sgfi6rnujixohm65ji45pvj35vvcc6ixhjnose");
    EXPECT_EQ(spam.cts.to_string(), "2026-12-17T03:48:30.744Z");
    EXPECT_FALSE(spam.neg);
    ASSERT_EQ(labeled.posts[1].author.labels.size(), 1u);
    // A label on an account hangs on the author rather than on the post. Its uri is the bare DID,
    // and there is no cid because an account has no single version to point at.
    const auto& rude = labeled.posts[1].author.labels[0];
    EXPECT_EQ(rude.val, "rude");
    EXPECT_EQ(rude.uri, "did:plc:gqen4jjaaq4sftxy3g3yi7sd");
    EXPECT_FALSE(rude.cid);
}

TEST(LexiconFixtures, LabelerServicesPlainAndDetailed) {
    const auto detailed = decoded<labeler::GetServicesOutput>("getServices.detailed.json");
    ASSERT_EQ(detailed.views.size(), 1u);
    // The views are variants too, and the same service can come as either kind; taking the wrong
    // alternative gives null here and stops the test.
    const auto* view = std::get_if<labeler::LabelerViewDetailed>(&detailed.views[0]);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->uri, "at://did:plc:5quu3u7igo2kxyclofroe2qr/app.bsky.labeler.service/self");
    EXPECT_EQ(view->cid, "bafyreidarwwppg35hkj772vxii3qqyvfkein4dkpkesofbre3h2qhwyklm");
    EXPECT_EQ(view->creator.handle, "mod-authority.test");
    EXPECT_EQ(view->creator.description, "The pretend version of mod.bsky.app");
    EXPECT_EQ(view->policies.label_values.size(), 24u);
    EXPECT_EQ(view->policies.label_values[0], "!hide");
    // The values and their definitions are separate lists that do not line up: 24 against 18, and
    // the first value is "!hide" while the first definition is for "spam". Match them by
    // identifier, never by position.
    ASSERT_EQ(view->policies.label_value_definitions.size(), 18u);
    const auto& spam = view->policies.label_value_definitions[0];
    EXPECT_EQ(spam.identifier, "spam");
    EXPECT_EQ(spam.blurs, "content");
    EXPECT_EQ(spam.severity, "inform");
    EXPECT_EQ(spam.adult_only, false);
    EXPECT_EQ(spam.default_setting, "hide");
    ASSERT_EQ(spam.locales.size(), 1u);
    EXPECT_EQ(spam.locales[0].lang, "en");
    EXPECT_EQ(spam.locales[0].name, "Spam");

    const auto plain = decoded<labeler::GetServicesOutput>("getServices.json");
    ASSERT_EQ(plain.views.size(), 1u);
    const auto* basic = std::get_if<labeler::LabelerView>(&plain.views[0]);
    ASSERT_TRUE(basic);
    // Compared with the detailed view to show that both captures describe the same labeler.
    EXPECT_EQ(basic->uri, view->uri);
    EXPECT_EQ(basic->like_count, 0);
}

TEST(LexiconFixtures, GraphPreferencesAndGenerators) {
    const auto follows = decoded<graph::GetFollowsOutput>("getFollows.json");
    EXPECT_EQ(follows.subject.did, alice);
    ASSERT_EQ(follows.follows.size(), 2u);
    EXPECT_EQ(follows.follows[0].handle, "carol.test");
    EXPECT_EQ(follows.follows[1].handle, "bob.test");
    EXPECT_EQ(follows.follows[1].display_name, "Bob");
    // The presence of the viewer state is tested first, so an absent one fails the expectation
    // instead of being dereferenced.
    EXPECT_TRUE(follows.follows[1].viewer && follows.follows[1].viewer->followed_by);
    EXPECT_FALSE(follows.cursor);
    // The same kind of answer cut into pages of one: the first has a cursor to go on with, the
    // second has none, which marks the end.
    const auto page1 = decoded<graph::GetFollowsOutput>("getFollows.page1.json");
    EXPECT_EQ(page1.follows.size(), 1u);
    EXPECT_TRUE(page1.cursor);
    const auto page2 = decoded<graph::GetFollowsOutput>("getFollows.page2.json");
    EXPECT_EQ(page2.follows.size(), 1u);
    EXPECT_FALSE(page2.cursor);

    const auto lists = decoded<graph::GetListsOutput>("getLists.json");
    ASSERT_EQ(lists.lists.size(), 1u);
    EXPECT_EQ(lists.lists[0].uri, "at://did:plc:gs2zlpvk4go3levyavdpnkby/app.bsky.graph.list/3n4tkym6pqs2u");
    EXPECT_EQ(lists.lists[0].name, "Friends");
    EXPECT_EQ(lists.lists[0].purpose, "app.bsky.graph.defs#curatelist");
    EXPECT_EQ(lists.lists[0].list_item_count, 2);
    EXPECT_EQ(lists.lists[0].description, "People alice knows");
    EXPECT_EQ(lists.lists[0].creator.did, alice);
    EXPECT_FALSE(lists.cursor);

    const auto preferences = decoded<actor::GetPreferencesOutput>("getPreferences.json");
    // saved_feeds() picks the saved feeds out of the preferences as a whole. The meaning of value
    // depends on type: a fixed word for the timeline, a record address for the feed.
    const auto saved = preferences.saved_feeds();
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].type, "timeline");
    EXPECT_EQ(saved[0].value, "following");
    EXPECT_EQ(saved[1].type, "list");
    EXPECT_EQ(saved[2].type, "feed");
    EXPECT_EQ(saved[2].value, "at://did:plc:gqen4jjaaq4sftxy3g3yi7sd/app.bsky.feed.generator/bobs-picks");
    EXPECT_FALSE(saved[2].pinned);
    EXPECT_EQ(saved[2].id, "3n4tkaaaaaaa3");

    EXPECT_TRUE(decoded<feed::GetFeedGeneratorsOutput>("getFeedGenerators.json").feeds.empty());
    EXPECT_EQ(decoded<unspecced::AgeAssuranceState>("getAgeAssuranceState.json").status, "unknown");
}

TEST(LexiconFixtures, WriteAnswers) {
    for (const char* file : {"createRecord.post.json", "createRecord.like.json", "createRecord.block.json"}) {
        SCOPED_TRACE(file);
        const auto created = decoded<repo::CreateRecordOutput>(file);
        // Only the start is compared, because the three files write to different collections and
        // each record has its own key. What they share is alice's repository and the app's
        // namespace.
        EXPECT_TRUE(created.uri.starts_with("at://" + alice + "/app.bsky."));
        EXPECT_TRUE(created.cid.starts_with("bafyrei"));
        EXPECT_TRUE(created.commit);
        EXPECT_EQ(created.validation_status, "valid");
    }
    const auto deleted = decoded<repo::DeleteRecordOutput>("deleteRecord.json");
    // Asserted because the revision is read through it on the next line.
    ASSERT_TRUE(deleted.commit);
    EXPECT_EQ(deleted.commit->rev, "3n4tl2qefa22u");

    const auto report = decoded<moderation::CreateReportOutput>("createReport.json");
    EXPECT_EQ(report.id, 1);
    EXPECT_EQ(report.reason_type, "com.atproto.moderation.defs#reasonOther");
    EXPECT_EQ(report.reported_by, alice);
    // The subject is looked up by key as JSON rather than through a typed view, so a missing "uri"
    // would throw and fail the test.
    EXPECT_EQ(report.subject.at("uri").as_string(), bob_post);
}

}  // namespace
