// The feeds of the buddy list, and the watch sets' built-in entries.

#include "feeds_harness.hpp"

#include <quev_client/bluesky/posts_feeds.hpp>

#include <gmock/gmock.h>

namespace {

namespace bj = boost::json;
namespace message = quev_client::bluesky::message;
namespace action = quev_client::bluesky::action;
using logging::Level;
using quev_client::bluesky::ListFeed;
using quev_client::bluesky::Message;
using quev_client::testing::at;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

const std::string carol_did = "did:plc:carol000000000000000000000";

// The result doubles as the feed's id in the messages, so tests compare ids with this function's
// output: generator("cats") ends in app.bsky.feed.generator/cats.
std::string generator(std::string_view rkey) {
    return fmt::format("at://{}/app.bsky.feed.generator/{}", carol_did, rkey);
}

// The type is passed as free text so that tests can save timelines, lists and misspelt types next
// to real feeds. Every entry is pinned.
bj::object saved(std::string_view id, std::string_view type, std::string_view value) {
    return bj::object{{"id", id}, {"type", type}, {"value", value}, {"pinned", true}};
}

// A preference list may hold several of these objects; the $type is what tells them apart from
// other preferences.
bj::object saved_feeds(bj::array items) {
    return bj::object{{"$type", "app.bsky.actor.defs#savedFeedsPrefV2"}, {"items", std::move(items)}};
}

class Feeds : public quev_client::testing::ActionTest {
protected:
    // The entry of the built-in "Mutuals" feed, whatever its time.
    static bool is_mutuals(const quev_client::bluesky::BoxedMessage& m) {
        // get_if gives null for any other kind of message, so the check returns false where
        // std::get would throw. The time is left out because it comes from the clock.
        const auto* feed = std::get_if<message::NewFeed>(m.get());
        return feed && feed->feed.id == "Mutuals" && feed->feed.title == "Mutuals";
    }
};

TEST(BuiltinEntries, SortTwoCalendarYearsAheadWithTheDayClamped) {
    using quev_client::bluesky::builtin_list_feed;
    // 24 months after 29 February 2024 falls in 2026, which has no such day, so the date becomes
    // 28 February. The time of day is unchanged.
    EXPECT_EQ(builtin_list_feed("Following", at("2024-02-29T10:00:00Z")),
              (ListFeed{"Following", "Following", at("2026-02-28T10:00:00Z")}));
    // July has 31 days in 2027 too, so nothing is clamped, and the half second survives.
    EXPECT_EQ(builtin_list_feed("Mutuals", at("2025-07-31T23:59:59.5Z")),
              (ListFeed{"Mutuals", "Mutuals", at("2027-07-31T23:59:59.5Z")}));
}

TEST_F(Feeds, WithoutAllOnlyMutualsIsAnnouncedAndNothingIsAsked) {
    // The action reads the clock itself, so the exact time is unknown. Taking now plus 24 months
    // before and after the run gives two bounds that the entry's time must lie between.
    const auto before = quev_client::Datetime::now().add_months(24);
    const auto done = run(action::GetFeeds{.all = false});
    ASSERT_THAT(done.results, SizeIs(1));
    EXPECT_TRUE(is_mutuals(done.results[0]));
    const auto& sort_at = std::get<message::NewFeed>(*done.results[0]).feed.sort_at;
    EXPECT_GE(sort_at, before);
    EXPECT_LE(sort_at, quev_client::Datetime::now().add_months(24));
    // Being signed on costs no request either, since the client starts with a session already
    // issued; any recorded request would come from the action.
    EXPECT_THAT(server_.requests(), IsEmpty());
}

TEST_F(Feeds, AllAnnouncesTheSavedGeneratorsInTheServicesOrder) {
    // Of the five entries in the last saved-feeds preference, only cats and birds qualify. The
    // timeline and the list have other types, and dogs is dropped because "Feed" differs from
    // "feed" in case. The stale feed from the earlier preference must not be asked for at all.
    feeds_.set_preferences(bj::array{
        saved_feeds(bj::array{saved("1", "feed", generator("stale"))}),  // an earlier copy: the last counts
        bj::object{{"$type", "app.bsky.actor.defs#adultContentPref"}, {"enabled", false}},
        saved_feeds(bj::array{saved("a", "timeline", "following"), saved("b", "feed", generator("cats")),
                              saved("c", "list", "at://did:plc:x/app.bsky.graph.list/l"),
                              saved("d", "Feed", generator("dogs")), saved("e", "feed", generator("birds"))}),
    });
    // Dogs is registered although it must not be announced, so its absence below is due to the
    // client's filter and not to an unknown generator.
    feeds_.add_generator(fake_service::Feeds::generator_view(generator("cats"), "Cats", carol_did));
    feeds_.add_generator(fake_service::Feeds::generator_view(generator("birds"), "Birds", carol_did));
    feeds_.add_generator(fake_service::Feeds::generator_view(generator("dogs"), "Dogs", carol_did));

    const auto done = run(action::GetFeeds{.all = true});
    // Three results: Mutuals, then cats and birds. ASSERT protects the indexing that follows.
    ASSERT_THAT(done.results, SizeIs(3));
    EXPECT_TRUE(is_mutuals(done.results[0]));
    const auto& cats = std::get<message::NewFeed>(*done.results[1]).feed;
    const auto& birds = std::get<message::NewFeed>(*done.results[2]).feed;
    EXPECT_EQ(cats.id, generator("cats"));
    EXPECT_EQ(cats.title, "Cats");
    EXPECT_EQ(birds.id, generator("birds"));
    // The built-in entry lies two years ahead, so it has a later sort time than a saved feed, even
    // though it was also sent first.
    EXPECT_LT(cats.sort_at, std::get<message::NewFeed>(*done.results[0]).feed.sort_at);

    const auto request = only_request("app.bsky.feed.getFeedGenerators");
    std::vector<std::string> asked;
    // The query repeats the key "feeds" once for each generator, so the values are gathered in
    // request order; looking up a single one would hide the rest.
    for (const auto& [k, v] : request.query) {
        if (k == "feeds") asked.push_back(v);
    }
    EXPECT_THAT(asked, ElementsAre(generator("cats"), generator("birds")));
    EXPECT_THAT(done.logged(Level::Debug, "feed: SavedFeed { id: \"b\", pinned: true, type: \"feed\", "), SizeIs(1));
    // One line for each saved entry that passed the filter, b and e. The ListFeed lines below
    // likewise number two, so Mutuals adds none.
    EXPECT_THAT(done.logged(Level::Debug, "feed: "), SizeIs(2));
    EXPECT_THAT(done.logged(Level::Debug, "ListFeed"), SizeIs(2));
}

TEST_F(Feeds, SavedListsAndTimelinesAloneStillAskForGenerators) {
    feeds_.set_preferences(bj::array{saved_feeds(bj::array{saved("a", "timeline", "following")})});
    const auto done = run(action::GetFeeds{.all = true});
    ASSERT_THAT(done.results, SizeIs(1));
    EXPECT_TRUE(is_mutuals(done.results[0]));
    // The request is still made, with no "feeds" parameter in it. only_request also fails the test
    // if there were none or more than one.
    EXPECT_EQ(only_request("app.bsky.feed.getFeedGenerators").query.count("feeds"), 0u);
}

TEST_F(Feeds, FailuresAfterMutualsEndTheActionQuietly) {
    // Without a session the preferences cannot be read, so the action ends before it reaches the
    // generators. Mutuals has already been sent by then and remains the single result.
    const auto signed_off = run(action::GetFeeds{.all = true}, false);
    ASSERT_THAT(signed_off.results, SizeIs(1));
    EXPECT_TRUE(is_mutuals(signed_off.results[0]));
    // ElementsAre compares the whole line, so this also fixes that nothing follows the words,
    // unlike the fetch failure below, which goes on after a colon.
    EXPECT_THAT(signed_off.logged(Level::Debug, "failed to get preferences"), ElementsAre("failed to get preferences"));
    EXPECT_EQ(calls("app.bsky.feed.getFeedGenerators"), 0u);
    EXPECT_EQ(signed_off.errors(), 0u);

    feeds_.set_preferences(bj::array{saved_feeds(bj::array{saved("b", "feed", generator("cats"))})});
    // It has a uri but none of the other fields. While the service is set to fail it plays no
    // part; it matters only in the last run.
    feeds_.add_generator(bj::object{{"uri", generator("cats")}});  // not a generator view
    feeds_.set_generators_fail(true);
    const auto failed = run(action::GetFeeds{.all = true});
    ASSERT_THAT(failed.results, SizeIs(1));
    EXPECT_THAT(failed.logged(Level::Debug, "failed to fetch feeds: "), SizeIs(1));
    EXPECT_EQ(failed.errors(), 0u);

    // A view that does not read is left out with one line; the action goes on.
    feeds_.set_generators_fail(false);
    const auto bad = run(action::GetFeeds{.all = true});
    ASSERT_THAT(bad.results, SizeIs(1));
    EXPECT_THAT(bad.logged(Level::Debug, "failed to fetch feeds: "), IsEmpty());
    // The skipped view is logged at Error under the decoder's own target, which is why the target
    // is named here. The "failed to fetch" line must be absent, as the request itself succeeded.
    EXPECT_THAT(bad.logged(Level::Error, "left out an item that does not decode: ", "atproto::lexicon"), SizeIs(1));
}

TEST_F(Feeds, UnwatchingNeverDropsTheBuiltInEntries) {
    using Ids = std::set<std::string>;
    // One client serves all the runs below. run_with copies it, but the copies point to the same
    // watch sets, so each removal would show in the checks at the end.
    auto with = client();
    // Adds one ordinary entry to each set, so that the sets can show both what must stay and what
    // may go.
    quev_client::testing::run(io_, [&]() -> boost::asio::awaitable<void> {
        (co_await with.watched_lists->write())->insert("at://l1");
        (co_await with.watched_feeds->write())->insert("at://f1");
    }());
    for (const auto& act : std::vector<quev_client::bluesky::Action>{
             action::UnWatchList{"Following"}, action::UnWatchFeed{"Mutuals"}, action::UnWatchList{"at://unknown"},
             action::UnWatchList{"at://f1"}, action::UnWatchFeed{"at://l1"}}) {
        const auto done = run_with(with, act);
        EXPECT_THAT(done.results, IsEmpty());
    }
    EXPECT_EQ(contents(*with.watched_lists), (Ids{"Following", "at://l1"}));
    EXPECT_EQ(contents(*with.watched_feeds), (Ids{"Mutuals", "at://f1"}));

    // The counterpart to the loop above: ordinary entries really are removed when asked for in the
    // right set. Without this, an unwatch that did nothing would pass.
    run_with(with, action::UnWatchList{"at://l1"});
    run_with(with, action::UnWatchFeed{"at://f1"});
    EXPECT_EQ(contents(*with.watched_lists), (Ids{"Following"}));
    EXPECT_EQ(contents(*with.watched_feeds), (Ids{"Mutuals"}));
    // Watch changes stay local to the client; the seven runs together made no request.
    EXPECT_THAT(server_.requests(), IsEmpty());
}

}  // namespace
