// Paging streams: the cursor loop, the feed and conversation streams, the
// conversions of their items and the senders' page counts.

#include "cursed_fixture.hpp"

#include <quev_client/bluesky/conversions.hpp>
#include <quev_client/cursed.hpp>

namespace quev_client {
namespace {

using namespace testing;
namespace feed = atproto::lexicon::feed;
namespace message = bluesky::message;
using boost::asio::awaitable;

// number only identifies the page in the checks; a page without a cursor is the last one.
struct Page {
    int number = 0;
    std::optional<std::string> cursor;
};

// Pages answered in turn from a script; each request records its cursor.
struct Script {
    std::vector<atproto::Result<Page>> answers;
    std::vector<std::optional<std::string>> asked;

    // The returned callable holds this, so the Script must outlive any stream made from it.
    cursed::Request<Page> request() {
        return [this](std::optional<std::string> cursor) -> awaitable<cursed::Step<Page>> {
            // Recorded before answering, so size() - 1 is the index of the current request: the
            // first one gets answers[0]. A request beyond the script makes at() throw instead of
            // reading past the end.
            asked.push_back(cursor);
            co_return answers.at(asked.size() - 1);
        };
    }
};

// asks counts the calls to next(), requests the calls that reached the service. In the first case
// five asks make two requests: once the page without a cursor is delivered, the other three give
// nothing and ask nothing.
TEST(CursedLoop, FollowsCursorsLazilyAndStopsWhereItShould) {
    const atproto::Error refused{atproto::Error::Kind::Http, 400, "InvalidRequest", "no"};
    struct Case {
        const char* name;
        std::vector<atproto::Result<Page>> answers;
        int asks;
        std::vector<int> pages;
        std::size_t requests;
        bool error_line;
    };
    // With a repeated cursor the requests carry "start" and "a"; page 2 offers "a" again, so it is
    // still delivered but page 3 is not requested. The starting cursor counts as seen too, which
    // ends the case after it the same way.
    const std::vector<Case> cases = {
        {"last page ends it", {Page{1, "a"}, Page{2, std::nullopt}}, 5, {1, 2}, 2, false},
        {"empty page with a cursor goes on",
         {Page{1, "a"}, Page{2, "b"}, Page{3, std::nullopt}},
         5,
         {1, 2, 3},
         3,
         false},
        {"repeated cursor ends it", {Page{1, "a"}, Page{2, "a"}, Page{3, std::nullopt}}, 5, {1, 2}, 2, false},
        {"first cursor again ends it", {Page{1, "a"}, Page{2, "start"}, Page{3, std::nullopt}}, 5, {1, 2}, 2, false},
        {"failure ends it", {Page{1, "a"}, std::unexpected(refused)}, 5, {1}, 2, true},
        {"failure first", {std::unexpected(refused)}, 3, {}, 1, true},
        {"consumer stops early", {Page{1, "a"}, Page{2, "b"}, Page{3, "c"}}, 2, {1, 2}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture for each case keeps an error line from one failure from satisfying or
        // upsetting the next case.
        logging::ScopedCapture capture;
        boost::asio::io_context io;
        Script script{c.answers, {}};
        std::vector<int> pages;
        {
            auto stream = cursed::cursed_cursor<Page>("start", script.request());
            EXPECT_TRUE(script.asked.empty());  // nothing before the first ask
            run(io, [&]() -> awaitable<void> {
                // Goes on asking after the stream has ended, which checks that a finished stream
                // stays finished.
                for (int i = 0; i < c.asks; ++i) {
                    auto page = co_await stream->next();
                    if (page) pages.push_back(page->number);
                }
            }());
        }
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(script.asked.size(), c.requests);
        EXPECT_EQ(script.asked.front(), std::optional<std::string>("start"));
        if (script.asked.size() > 1) {
            EXPECT_EQ(script.asked[1], std::optional<std::string>("a"));
        }
        // Compared with error_line both ways: a failure must log the line, and an ordinary end, a
        // repeated cursor or an early stop must not.
        EXPECT_EQ(capture.sink().contains(logging::Level::Error, "quev_client::cursed",
                                          R"(cursed: error Http { status: 400, error: "InvalidRequest")"),
                  c.error_line);
    }
}

// A service that hands out a new cursor with every page is followed for a
// bounded number of pages only.
TEST(CursedLoop, EndlessNewCursorsStopAtThePageBound) {
    boost::asio::io_context io;
    Script script;
    // The cursors all differ, so the check for repeats cannot end the stream, and the ten spare
    // pages keep the script from running out. That leaves the page bound as the one thing that can
    // stop it.
    for (std::size_t i = 0; i < cursed::max_pages + 10; ++i) {
        script.answers.push_back(Page{static_cast<int>(i), fmt::format("c{}", i)});
    }
    auto stream = cursed::cursed<Page>(script.request());
    std::size_t pages = 0;
    run(io, [&]() -> awaitable<void> {
        while (co_await stream->next()) ++pages;
        // The ask after the bound gives nothing, and the request count below shows that it did not
        // reach the service either.
        EXPECT_FALSE(co_await stream->next());
    }());
    EXPECT_EQ(pages, cursed::max_pages);
    EXPECT_EQ(script.asked.size(), cursed::max_pages);
}

// The first request must carry no cursor at all, which is different from carrying an empty one.
TEST(CursedLoop, CursedStartsWithoutACursor) {
    boost::asio::io_context io;
    Script script{{Page{1, std::nullopt}}, {}};
    auto stream = cursed::cursed<Page>(script.request());
    run(io, [&]() -> awaitable<void> { co_await stream->next(); }());
    EXPECT_EQ(script.asked, std::vector<std::optional<std::string>>{std::nullopt});
}

// Views made by hand for the conversions and the mutual filter.
atproto::lexicon::actor::ProfileViewBasic author(const std::string& did, bool known, bool following, bool followed_by) {
    atproto::lexicon::actor::ProfileViewBasic profile;
    profile.did = did;
    profile.handle = "h.test";
    // Without known the viewer stays unset and the two follow flags are ignored. That is not the
    // same as a viewer with no follows: the filter treats unknown and known authors differently.
    if (known) {
        profile.viewer = atproto::lexicon::actor::ViewerState{};
        if (following) profile.viewer->following = "at://f";
        if (followed_by) profile.viewer->followed_by = "at://b";
    }
    return profile;
}

// The default indexing time is five seconds after creation, so these posts sort at their creation
// time. The text repeats the uri, and record_read is left unset, so a conversion has the raw
// record to work from.
feed::PostView post_view(const std::string& uri, atproto::lexicon::actor::ProfileViewBasic by,
                         std::string created = "2024-01-01T00:00:00Z", std::string indexed = "2024-01-01T00:00:05Z") {
    feed::PostView view;
    view.uri = uri;
    view.cid = "bafyreipost";
    view.author = std::move(by);
    view.record = atproto::json::RawValue(
        boost::json::object{{"$type", "app.bsky.feed.post"}, {"text", uri}, {"createdAt", created}});
    view.indexed_at = at(indexed);
    return view;
}

// Built during static initialization from the header's inline strings, which are defined earlier
// in this translation unit and so are ready first.
const auto mutual_author = author(mutual, true, true, true);
const auto idol_author = author(idol, true, true, false);
const auto unknown_author = author(stranger, false, false, false);

// The post's author must have viewer state and be either the user or followed both ways. Authors
// of the root and parent are held to this only where their viewer state is known: an unknown
// author there passes, while an unknown author of the post itself does not. Who reposted an item
// makes no difference.
TEST(MutualFilter, KeepsMutualsAndTheUserWhereTheyAreKnown) {
    struct Case {
        const char* name;
        feed::FeedViewPost item;
        bool kept;
    };
    // Root comes first, then parent, the reverse of the order in which the messages are later
    // given.
    auto reply = [](feed::ReplyPost root, feed::ReplyPost parent) {
        return feed::ReplyRef{std::move(root), std::move(parent), std::nullopt};
    };
    auto item = [](feed::PostView post, std::optional<feed::ReplyRef> r = std::nullopt,
                   std::optional<feed::Reason> reason = std::nullopt) {
        return feed::FeedViewPost{std::move(post), std::move(r), std::move(reason), std::nullopt};
    };
    const feed::ReasonRepost by_mutual{mutual_author, std::nullopt, std::nullopt, at("2024-02-01T00:00:00Z")};
    // The blocked parent in the seventh case belongs to idol, a one-way follow, yet the item is
    // kept: blocked and missing posts are not judged by their author.
    const std::vector<Case> cases = {
        {"a mutual's post", item(post_view("p", mutual_author)), true},
        {"a followed account that does not follow back", item(post_view("p", idol_author)), false},
        {"own post without viewer state", item(post_view("p", author(me, false, false, false))), false},
        {"own post with viewer state", item(post_view("p", author(me, true, false, false))), true},
        {"a mutual's reply to a one-way follow",
         item(post_view("p", mutual_author), reply(post_view("r", idol_author), post_view("q", mutual_author))), false},
        {"a mutual's reply to an author without viewer state",
         item(post_view("p", mutual_author), reply(post_view("r", unknown_author), post_view("q", unknown_author))),
         true},
        {"a mutual's reply under blocked and missing posts",
         item(post_view("p", mutual_author),
              reply(feed::NotFoundPost{"at://r", true}, feed::BlockedPost{"at://q", true, {idol, std::nullopt}})),
         true},
        {"a mutual's repost of a one-way follow", item(post_view("p", idol_author), std::nullopt, by_mutual), false},
        {"anyone's repost of a mutual",
         item(post_view("p", mutual_author), std::nullopt,
              feed::ReasonRepost{idol_author, std::nullopt, std::nullopt, at("2024-02-01T00:00:00Z")}),
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keeps_mutual(c.item, me), c.kept) << c.name;
    }
}

TEST(FeedItemMessages, PostParentAndRootInOrder) {
    const auto root = post_view("at://root", mutual_author);
    const auto post = post_view("at://reply", mutual_author);

    // Root and parent are the same post here, as in a direct reply to a thread's first post. It is
    // given twice, once for each role, with no removal of duplicates.
    const auto same =
        bluesky::to_feed_messages(me, "Mutuals", {post, feed::ReplyRef{root, root, std::nullopt}, std::nullopt, {}});
    ASSERT_EQ(same.size(), 3u);
    EXPECT_EQ(same[0].id, "at://reply");
    EXPECT_EQ(same[1], same[2]);
    EXPECT_EQ(same[1].id, "at://root");
    EXPECT_EQ(same[1].list, (bluesky::buddy::List{me, "Mutuals"}));

    // A blocked parent leaves no gap: the root moves up to index 1, where the parent would have
    // been. Callers therefore cannot tell the role of a message from its position.
    const auto blocked = bluesky::to_feed_messages(
        me, "Following",
        {post,
         feed::ReplyRef{root, feed::BlockedPost{"at://q", true, {idol, std::nullopt}}, std::nullopt},
         std::nullopt,
         {}});
    ASSERT_EQ(blocked.size(), 2u);
    EXPECT_EQ(blocked[1].id, "at://root");

    // With neither parent nor root available, the post still comes through alone.
    const auto missing = bluesky::to_feed_messages(
        me, "Following",
        {post,
         feed::ReplyRef{feed::NotFoundPost{"at://r", true}, feed::NotFoundPost{"at://q", true}, std::nullopt},
         std::nullopt,
         {}});
    ASSERT_EQ(missing.size(), 1u);

    // An unreadable post does not take its thread with it; parent and root still give their two
    // messages, so the first result need not be the item's own post.
    auto unreadable = post;
    unreadable.record = atproto::json::RawValue(boost::json::object{{"$type", "app.bsky.feed.like"}});
    const auto parent_only = bluesky::to_feed_messages(
        me, "Following", {unreadable, feed::ReplyRef{root, root, std::nullopt}, std::nullopt, {}});
    EXPECT_EQ(parent_only.size(), 2u);
}

// The repost time replaces the usual choice of the earlier of creation and indexing, even though
// it is later than both. A pin is also a reason but carries no such effect, so the pinned post
// stays at its creation time, one second before its indexing.
TEST(FeedItemMessages, ARepostSortsAtTheRepostTime) {
    const auto old = post_view("at://old", idol_author, "2020-01-01T00:00:00Z", "2020-01-01T00:00:01Z");
    const feed::ReasonRepost repost{mutual_author, std::nullopt, std::nullopt, at("2024-03-03T03:03:03Z")};
    EXPECT_EQ(bluesky::to_feed_messages(me, "Following", {old, std::nullopt, repost, {}})[0].sort_at,
              at("2024-03-03T03:03:03Z"));
    EXPECT_EQ(bluesky::to_feed_messages(me, "Following", {old, std::nullopt, feed::ReasonPin{}, {}})[0].sort_at,
              at("2020-01-01T00:00:00Z"));
}

// Adds one post by idol and one by the user. The tests name these uris in timelines and feeds, and
// the user's single post is also what the author feeds return.
class StreamsTest : public ServiceTest {
protected:
    StreamsTest() {
        social.add_post({"at://" + idol + "/app.bsky.feed.post/1", idol, "from idol", "2024-01-01T00:00:00Z",
                         "2024-01-01T00:00:00Z"});
        social.add_post(
            {"at://" + me + "/app.bsky.feed.post/1", me, "mine", "2024-01-01T00:00:00Z", "2024-01-01T00:00:00Z"});
    }
};

// sign_on is left out on purpose. get_timeline makes its stream before the sender looks for a
// session, so the zero request count also shows that creating a stream sends nothing.
TEST_F(StreamsTest, WithoutASessionTheSenderLogsAndAsksNothing) {
    const auto results = collect([&](MessageTx tx) {
        return client.send_stream_messages(tx, "Following", client.get_timeline(std::nullopt), 3, true);
    });
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(errors(), std::vector<std::string>{"logged out"});
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(StreamsTest, MutualsAsksExactlyItsPagesWhenEverythingIsFilteredOut) {
    sign_on();
    // At 100 a page, 120 items would last two requests; the endless setting below is what lets the
    // test reach ten. Each item is by idol, who does not follow back, so the filter drops them
    // all.
    social.set_timeline(me, std::vector<fake_service::FeedItem>(120, {"at://" + idol + "/app.bsky.feed.post/1"}));
    social.set_endless(true);
    const auto results =
        collect([&](MessageTx tx) { return client.fetch_feed_messages(tx, "Mutuals", std::nullopt, 10); });
    // Pages that filter down to nothing still count towards the ten, and each still reports its
    // cursor. Otherwise the sender would keep paging in search of a mutual's post.
    EXPECT_EQ(count("app.bsky.feed.getTimeline"), 10u);
    EXPECT_TRUE(only<message::NewListMessage>(results).empty());
    EXPECT_EQ(only<message::NewListCursor>(results).size(), 10u);
    for (const auto& r : requests_to("app.bsky.feed.getTimeline")) {
        EXPECT_EQ(r.query.find("limit")->second, "100");
        EXPECT_FALSE(r.query.contains("algorithm"));
    }
}

TEST_F(StreamsTest, AnotherFeedMixesInTheUsersOwnPostsWithThreeCursors) {
    sign_on();
    const std::string generator = "at://did:plc:gen/app.bsky.feed.generator/cats";
    // 150 items are more than one page of 100, so the cursor "100" is left over and shows that the
    // second page was available but not requested.
    social.set_feed(generator, std::vector<fake_service::FeedItem>(150, {"at://" + idol + "/app.bsky.feed.post/1"}));
    const auto results =
        collect([&](MessageTx tx) { return client.fetch_feed_messages(tx, generator, std::nullopt, 10); });
    // The 10 passed above does not apply to the generator's feed, which is asked for a single page
    // here.
    EXPECT_EQ(count("app.bsky.feed.getFeed"), 1u);
    const auto author_feeds = requests_to("app.bsky.feed.getAuthorFeed");
    ASSERT_EQ(author_feeds.size(), 2u);
    EXPECT_EQ(author_feeds[0].query.find("filter")->second, "posts_and_author_threads");
    EXPECT_EQ(author_feeds[1].query.find("filter")->second, "posts_with_replies");
    EXPECT_EQ(author_feeds[0].query.find("includePins")->second, "false");
    EXPECT_EQ(author_feeds[0].query.find("limit")->second, "40");
    EXPECT_EQ(author_feeds[0].query.find("actor")->second, me);
    // The first entry belongs to the feed, the other two to the author feeds, which report a
    // cursor message even when there is no further page.
    EXPECT_EQ(only<message::NewListCursor>(results),
              (std::vector<message::NewListCursor>{
                  {generator, "100"}, {generator, std::nullopt}, {generator, std::nullopt}}));
    // 100 posts from the feed plus the user's one post from each of the two author feeds; the
    // duplicate is not removed.
    EXPECT_EQ(only<message::NewListMessage>(results).size(), 102u);
    // The page's cursor is sent ahead of its messages, which only the unfiltered list can show.
    EXPECT_EQ(std::get<message::NewListCursor>(results[0]).cursor, std::optional<std::string>("100"));
}

// No feed is set under this id, so its request fails and is logged once by the paging loop. A
// failed page reports no cursor, which leaves the two from the author feeds.
TEST_F(StreamsTest, AFailedFeedStillRunsBothAuthorFeeds) {
    sign_on();
    const auto results = collect([&](MessageTx tx) {
        return client.fetch_feed_messages(tx, "at://did:plc:gen/app.bsky.feed.generator/none", std::nullopt, 1);
    });
    EXPECT_EQ(errors("quev_client::cursed").size(), 1u);
    EXPECT_EQ(count("app.bsky.feed.getAuthorFeed"), 2u);
    EXPECT_EQ(only<message::NewListCursor>(results).size(), 2u);
}

// The id is compared with its case: "following" is not "Following", so it goes out as a list id.
TEST_F(StreamsTest, OnlyTheExactFollowingIdIsTheHomeTimeline) {
    sign_on();
    social.set_feed("following", {{"at://" + me + "/app.bsky.feed.post/1"}});
    const auto results =
        collect([&](MessageTx tx) { return client.timeline_or_list(tx, "following", std::nullopt, false); });
    EXPECT_EQ(count("app.bsky.feed.getListFeed"), 1u);
    EXPECT_EQ(count("app.bsky.feed.getTimeline"), 0u);
    EXPECT_FALSE(requests_to("app.bsky.feed.getListFeed")[0].query.contains("limit"));
    // With false as the last argument no cursor message is sent, so the one post is the whole
    // result.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(std::get<message::NewListMessage>(results[0]).message.list_id, "following");
}

}  // namespace
}  // namespace quev_client
