// Watching and fetching lists and feeds: how many pages each action asks
// for, and what it does to the watch sets.

#include "feeds_harness.hpp"

#include <gmock/gmock.h>

namespace {

namespace message = quev_client::bluesky::message;
namespace action = quev_client::bluesky::action;
using logging::Level;
using quev_client::bluesky::Action;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

using Ids = std::set<std::string>;

const std::string feed = "at://did:plc:carol000000000000000000000/app.bsky.feed.generator/cats";
const std::string list = "at://did:plc:carol000000000000000000000/app.bsky.graph.list/friends";

class WatchFetch : public quev_client::testing::ActionTest {
protected:
    WatchFetch() {
        social_.set_endless(true);  // every page names a next one: only the page counts stop the paging
        for (const auto& id : {feed, list, std::string("mutuals"), std::string("Mutuals "), std::string("following")}) {
            social_.set_feed(id, {});
        }
    }

    // The list ids of the cursor results, in order.
    static std::vector<std::string> cursor_ids(const quev_client::testing::Outcome& done) {
        std::vector<std::string> out;
        for (const auto& m : done.results) {
            if (const auto* c = std::get_if<message::NewListCursor>(m.get())) out.push_back(c->list_id);
        }
        return out;
    }
};

TEST_F(WatchFetch, EachActionAsksForItsNumberOfPages) {
    struct Case {
        Action action;
        std::string service_call;  // the feed-like query asked
        std::size_t pages;
        std::optional<std::string> first_cursor = {};
    };
    const std::vector<Case> cases{
        {action::WatchFeed{"Mutuals"}, "app.bsky.feed.getTimeline", 10},
        {action::FetchFeed{"Mutuals", "7"}, "app.bsky.feed.getTimeline", 2, "7"},
        {action::FetchNewFeedMessages{"Mutuals"}, "app.bsky.feed.getTimeline", 1},
        {action::WatchList{"Following"}, "app.bsky.feed.getTimeline", 1},
        {action::FetchList{"Following", "7"}, "app.bsky.feed.getTimeline", 1, "7"},
        {action::FetchNewListMessages{"Following"}, "app.bsky.feed.getTimeline", 1},
        {action::WatchList{list}, "app.bsky.feed.getListFeed", 1},
        {action::FetchList{list, "7"}, "app.bsky.feed.getListFeed", 1, "7"},
        {action::FetchNewListMessages{list}, "app.bsky.feed.getListFeed", 1},
        // Only the exact built-in names are built in.
        {action::WatchList{"following"}, "app.bsky.feed.getListFeed", 1},
        {action::FetchList{"following", "7"}, "app.bsky.feed.getListFeed", 1, "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{}", c.action));
        server_.clear_requests();
        const auto done = run(c.action);
        const auto asked = requests_to(c.service_call);
        ASSERT_THAT(asked, SizeIs(c.pages));
        EXPECT_EQ(server_.requests().size(), c.pages);  // nothing else was asked
        const auto cursor = asked[0].query.find("cursor");
        EXPECT_EQ(cursor == asked[0].query.end() ? std::nullopt : std::optional(cursor->second), c.first_cursor);
        // Every page's cursor goes to the window, also on the 30-second poll.
        EXPECT_EQ(cursor_ids(done).size(), c.pages);
        EXPECT_EQ(done.errors(), 0u);
    }
}

// Any other feed is its generator's feed plus the user's own posts and
// replies: one page of each, whatever the action.
TEST_F(WatchFetch, AnOrdinaryFeedTakesOnePageOfEachOfItsThreeQueries) {
    for (const std::string& id : {feed, std::string("mutuals"), std::string("Mutuals ")}) {
        const std::vector<Action> actions{action::WatchFeed{id}, action::FetchFeed{id, "7"},
                                          action::FetchNewFeedMessages{id}};
        for (const auto& act : actions) {
            SCOPED_TRACE(fmt::format("{}", act));
            server_.clear_requests();
            const auto done = run(act);
            const auto feeds = requests_to("app.bsky.feed.getFeed");
            ASSERT_THAT(feeds, SizeIs(1));
            EXPECT_EQ(feeds[0].query.find("feed")->second, id);
            const auto own = requests_to("app.bsky.feed.getAuthorFeed");
            ASSERT_THAT(own, SizeIs(2));
            EXPECT_EQ(own[0].query.find("filter")->second, "posts_and_author_threads");
            EXPECT_EQ(own[1].query.find("filter")->second, "posts_with_replies");
            EXPECT_EQ(server_.requests().size(), 3u);
            EXPECT_THAT(cursor_ids(done), ElementsAre(id, id, id));
        }
    }
}

// The 30-second polls send a page (its cursor too) only when it differs from
// what the last poll found; a window that starts watching gets the next one
// whatever it brings. Fetches of older pages always send.
TEST_F(WatchFetch, APollSendsAPageOnlyWhenItChanged) {
    const std::string carol = "did:plc:carol000000000000000000000";
    std::vector<fake_service::FeedItem> items;
    const auto add_post = [&](const std::string& rkey) {
        const std::string uri = fmt::format("at://{}/app.bsky.feed.post/{}", carol, rkey);
        social_.add_post({uri, carol, "post " + rkey, "2025-01-01T00:00:00.000Z", "2025-01-01T00:00:00.000Z"});
        items.insert(items.begin(), fake_service::FeedItem{uri});
        social_.set_feed(feed, items);
        social_.set_feed(list, items);
    };
    struct Case {
        Action poll;
        Action watch;
        Action older;
        std::string query;
    };
    const std::vector<Case> cases{
        {action::FetchNewListMessages{list}, action::WatchList{list}, action::FetchList{list, "0"},
         "app.bsky.feed.getListFeed"},
        {action::FetchNewFeedMessages{feed}, action::WatchFeed{feed}, action::FetchFeed{feed, "0"},
         "app.bsky.feed.getFeed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{}", c.poll));
        items.clear();
        add_post("a");
        auto with = client();
        const auto posts = [&](const Action& act) {
            const auto done = run_with(with, act);
            std::vector<std::string> out;
            for (const auto& m : done.results) {
                if (const auto* p = std::get_if<message::NewListMessage>(m.get())) out.push_back(p->message.text);
            }
            return std::pair(out, cursor_ids(done).size());
        };
        using Page = std::pair<std::vector<std::string>, std::size_t>;
        const auto asked_before = calls(c.query);
        EXPECT_EQ(posts(c.poll).first, std::vector<std::string>{"post a"});
        EXPECT_EQ(posts(c.poll), (Page{{}, 0}));       // the same page: nothing, not even its cursor
        EXPECT_EQ(calls(c.query) - asked_before, 2u);  // still asked every time
        add_post("b");
        EXPECT_EQ(posts(c.poll).first.size(), 2u);  // the whole page, as before
        EXPECT_EQ(posts(c.poll), (Page{{}, 0}));
        EXPECT_EQ(posts(c.older).first.size(), 2u);
        EXPECT_EQ(posts(c.older).first.size(), 2u);
        EXPECT_EQ(posts(c.watch).first.size(), 2u);
        EXPECT_EQ(posts(c.poll).first.size(), 2u);  // after a new watch
        EXPECT_EQ(posts(c.poll), (Page{{}, 0}));
    }
}

TEST_F(WatchFetch, WatchingAddsTheIdOnceAndFetchingLeavesTheSetsAlone) {
    auto with = client();
    run_with(with, action::WatchList{list});
    run_with(with, action::WatchFeed{feed});
    server_.clear_requests();
    // Watched already: the sets stay, the page is still fetched.
    run_with(with, action::WatchList{list});
    run_with(with, action::WatchList{"Following"});
    EXPECT_EQ(calls("app.bsky.feed.getListFeed"), 1u);
    EXPECT_EQ(calls("app.bsky.feed.getTimeline"), 1u);
    for (const Action& act : std::vector<Action>{
             action::FetchList{"at://other/list", "7"}, action::FetchNewListMessages{"at://other/list2"},
             action::FetchFeed{"at://other/feed", "7"}, action::FetchNewFeedMessages{"at://other/feed2"}}) {
        run_with(with, act);
    }
    EXPECT_EQ(contents(*with.watched_lists), (Ids{"Following", list}));
    EXPECT_EQ(contents(*with.watched_feeds), (Ids{"Mutuals", feed}));
}

TEST_F(WatchFetch, AWatchWhoseFetchFailsStaysWatched) {
    auto with = client();
    const std::string unknown = "at://did:plc:carol000000000000000000000/app.bsky.feed.generator/gone";
    const auto done = run_with(with, action::WatchFeed{unknown});
    EXPECT_THAT(done.logged(Level::Error, "cursed: error ", "quev_client::cursed"),
                SizeIs(1));  // getFeed: unknown feed
    EXPECT_EQ(contents(*with.watched_feeds), (Ids{"Mutuals", unknown}));
}

TEST_F(WatchFetch, SignedOffTheBuiltInsAreLoggedOutAndAskNothing) {
    auto with = client(false);
    for (const Action& act :
         std::vector<Action>{action::FetchNewListMessages{"Following"}, action::FetchNewFeedMessages{"Mutuals"},
                             action::WatchList{list}, action::FetchFeed{"Mutuals", "7"}}) {
        SCOPED_TRACE(fmt::format("{}", act));
        const auto done = run_with(with, act);
        // Only the page the user asked for (older posts) is told of.
        if (std::holds_alternative<action::FetchFeed>(act)) {
            EXPECT_THAT(done.messages(),
                        ElementsAre(quev_client::bluesky::Message(message::ActionFailed{act, "not signed on"})));
        } else {
            EXPECT_THAT(done.results, IsEmpty());
        }
        EXPECT_THAT(done.logged(Level::Error, ""), ElementsAre("logged out"));
    }
    EXPECT_THAT(server_.requests(), IsEmpty());
    EXPECT_EQ(contents(*with.watched_lists), (Ids{"Following", list}));  // the watch itself still counts
}

// Unwatching a built-in id returns at once: it neither changes the set nor
// waits for its lock, here held for the whole run.
TEST_F(WatchFetch, UnwatchingABuiltInTakesNoLock) {
    auto with = client();
    auto [tx, rx] = quev_client::unbounded_channel<quev_client::bluesky::BoxedMessage>();
    quev_client::testing::run(io_, [&]() -> boost::asio::awaitable<void> {
        auto lists = co_await with.watched_lists->write();
        auto feeds = co_await with.watched_feeds->write();
        // Named: g++ 12 mishandles temporaries inside co_await expressions.
        for (Action act : {Action(action::UnWatchList{"Following"}), Action(action::UnWatchFeed{"Mutuals"})}) {
            auto copy = with;
            auto sender = tx;
            co_await quev_client::Client::update(std::move(copy), std::move(sender), std::move(act));
        }
    }());
    EXPECT_EQ(contents(*with.watched_lists), (Ids{"Following"}));
    EXPECT_EQ(contents(*with.watched_feeds), (Ids{"Mutuals"}));
    EXPECT_FALSE(rx.try_recv().has_value());
}

}  // namespace
