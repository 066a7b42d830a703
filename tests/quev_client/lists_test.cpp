// The user's lists as entries of the buddy list, paged from the service.

#include "feeds_harness.hpp"

#include <gmock/gmock.h>

namespace {

namespace bj = boost::json;
namespace message = quev_client::bluesky::message;
namespace action = quev_client::bluesky::action;
using logging::Level;
using quev_client::Datetime;
using quev_client::testing::alice_did;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// The number in the address is the list's position counted from zero. Tests use it to check order:
// with Following as result 0, list n is expected at result n + 1.
std::string list_uri(std::size_t n) { return fmt::format("at://{}/app.bsky.graph.list/l{}", alice_did, n); }

std::vector<bj::object> lists(std::size_t count) {
    std::vector<bj::object> out;
    for (std::size_t n = 0; n < count; ++n) {
        out.push_back(fake_service::Feeds::list_view(list_uri(n), fmt::format("List {}", n), alice_did));
    }
    return out;
}

// Adds a typed reader for list entries to the shared action fixture, so the tests below can look
// at ids, titles and sort times directly.
class Lists : public quev_client::testing::ActionTest {
protected:
    // The list entry of a result; fails the test for any other result.
    static quev_client::bluesky::ListFeed entry(const quev_client::bluesky::BoxedMessage& m) {
        const auto* list = std::get_if<message::NewList>(m.get());
        if (!list) {
            // ADD_FAILURE records the failure and carries on, which a function returning a value
            // needs: the ASSERT macros return without a value and would not compile here. The
            // caller then goes on with an empty entry.
            ADD_FAILURE() << "not a NewList: " << fmt::format("{}", m);
            return {};
        }
        return list->list;
    }
};

// Following is extra and does not count towards the cap of 100 lists. With 250 lists in pages of
// 40 the third page brings the total to 120, and the last 20 are dropped. With exactly 100 in one
// page no second request follows, and with no lists one request is still needed to find that out.
TEST_F(Lists, FollowingFirstThenAtMostAHundredListsInTheServicesOrder) {
    struct Case {
        std::size_t lists;
        std::size_t page_size;
        std::size_t requests;  // a page is asked for only while lists are still wanted
    };
    for (const auto& c : {Case{250, 50, 2}, Case{250, 40, 3}, Case{100, 100, 1}, Case{30, 20, 2}, Case{0, 50, 1}}) {
        SCOPED_TRACE(fmt::format("{} lists in pages of {}", c.lists, c.page_size));
        // The server is shared by all the cases of the loop, so its record of requests must be
        // emptied for the counts below to cover this case alone.
        server_.clear_requests();
        feeds_.set_lists(alice_did, lists(c.lists));
        feeds_.set_list_page_size(c.page_size);

        // The entries take their sort time from the clock during the run. Reading the clock before
        // and after gives bounds that hold however long the run takes.
        const auto before = Datetime::now();
        const auto done = run(action::GetLists{});
        const auto after = Datetime::now();
        const std::size_t shown = std::min<std::size_t>(c.lists, 100);
        ASSERT_THAT(done.results, SizeIs(1 + shown));
        const auto following = entry(done.results[0]);
        EXPECT_EQ(following.id, "Following");
        EXPECT_EQ(following.title, "Following");
        // Following is dated 24 months ahead, while the lists get the current time. That gap is
        // what sets it apart from the lists when entries are sorted by time.
        EXPECT_GE(following.sort_at, before.add_months(24));
        EXPECT_LE(following.sort_at, after.add_months(24));
        for (std::size_t n = 0; n < shown; ++n) {
            const auto list = entry(done.results[1 + n]);
            // Stops at the first wrong id, since one shifted entry would make all the later ones
            // fail as well.
            ASSERT_EQ(list.id, list_uri(n));
            EXPECT_EQ(list.title, fmt::format("List {}", n));
            EXPECT_GE(list.sort_at, before);
            EXPECT_LE(list.sort_at, after);
        }

        const auto asked = requests_to("app.bsky.graph.getLists");
        ASSERT_THAT(asked, SizeIs(c.requests));
        for (std::size_t n = 0; n < asked.size(); ++n) {
            std::multimap<std::string, std::string> expected{{"actor", alice_did}};
            // The first request has no cursor. Later ones pass back the position the previous page
            // ended at, so pages of 40 give "40" and then "80".
            if (n > 0) expected.emplace("cursor", std::to_string(n * c.page_size));
            EXPECT_EQ(asked[n].query, expected);  // no limit, no purposes
        }
        EXPECT_EQ(done.errors(), 0u);
    }
}

// Following needs no data from the service, so it is sent even when signed off. The missing
// session is then noticed before any request is made and logged once.
TEST_F(Lists, SignedOffOnlyFollowingIsAnnounced) {
    feeds_.set_lists(alice_did, lists(3));
    const auto done = run(action::GetLists{}, false);
    ASSERT_THAT(done.results, SizeIs(1));
    EXPECT_EQ(entry(done.results[0]).id, "Following");
    EXPECT_THAT(done.logged(Level::Error, ""), ElementsAre("logged out"));
    EXPECT_EQ(done.errors(), 1u);
    EXPECT_THAT(server_.requests(), IsEmpty());
}

TEST_F(Lists, AFailedPageEndsThePagingAfterTheListsAlreadySent) {
    feeds_.set_lists(alice_did, lists(60));
    // The first page brings lists 0 to 49 and stays delivered when the second fails. With
    // Following in front that makes 51 results, the last being list 49. The two calls counted
    // below show that the failed page is not tried again.
    feeds_.fail_lists_from(50);  // the second page fails
    const auto done = run(action::GetLists{});
    ASSERT_THAT(done.results, SizeIs(1 + 50));
    EXPECT_EQ(entry(done.results.back()).id, list_uri(49));
    EXPECT_THAT(done.logged(Level::Error, "cursed: error ", "quev_client::cursed"), SizeIs(1));
    EXPECT_EQ(done.errors(), 1u);
    EXPECT_EQ(calls("app.bsky.graph.getLists"), 2u);
}

// One list that does not read costs that list alone, with one line.
TEST_F(Lists, AListThatDoesNotReadIsLeftOutAndThePagingGoesOn) {
    auto all = lists(60);
    // List 55 is the sixth item of the second page, which is why the log line below names position
    // [5] and not [55].
    all[55].erase("name");
    feeds_.set_lists(alice_did, std::move(all));
    const auto done = run(action::GetLists{});
    ASSERT_THAT(done.results, SizeIs(1 + 59));
    // Following shifts the results by one, so list 54 is at result 55. List 55 is missing, so
    // result 56 is already list 56.
    EXPECT_EQ(entry(done.results[55]).id, list_uri(54));
    EXPECT_EQ(entry(done.results[56]).id, list_uri(56));
    EXPECT_THAT(done.logged(Level::Error, "left out an item that does not decode: missing field (at [5].name)",
                            "atproto::lexicon"),
                SizeIs(1));
    EXPECT_EQ(done.errors(), 1u);
    EXPECT_EQ(calls("app.bsky.graph.getLists"), 2u);
}

}  // namespace
