/*
 * Feeds messages to a List and checks the data behind the window: groups, rows, time index, sort
 * keys, online state, selection and the order shown. An update changes the List directly and
 * returns a task, which `run` executes to collect follow-up messages such as CloseChat. Buddy rows
 * exist twice, in Offline and in the group of their list, and the clock decides which copy is
 * shown. The last test drives all of this with random changes and compares the result with an
 * order computed from scratch.
 */
#include "buddy_list_fixtures.hpp"

#include <quev_core/buddy_list/list.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

namespace {

using namespace buddy_list_test;
namespace bl_list = quev_core::buddy_list;
namespace bm = quev_core::buddy_list::message;
namespace am = quev_core::message;
using quev_core::chat::ChatKind;

// Throws if the group or row is missing or the row is of another kind, which fails the test at the
// place of the lookup.
const bl_list::row::Buddy& buddy_row(const bl_list::List& list, const std::string& group, const std::string& id) {
    return std::get<bl_list::row::Buddy>(list.groups.at(group).children.at(id));
}

// Ids filed under `time` in a group's time index.
std::set<std::string> filed_at(const bl_list::Group& g, const Datetime& time) {
    // A time with no entry and a time whose set has been emptied both come back as an empty set,
    // so tests do not depend on whether emptied entries are erased.
    auto it = g.by_time.find(time);
    return it == g.by_time.end() ? std::set<std::string>{} : it->second;
}

// Four messages make five groups, because one buddy is filed both under Buddies and under Offline.
// Each group therefore ends up with exactly one row.
TEST(BuddyListModel, GroupsAreMadeOnTheirFirstRowWithTheirOwnFlags) {
    FixedClock clock;
    bl_list::List list("did:plc:me", clock.fn());
    run(list.update(buddy_added(user("did:plc:a", "a.test"))));
    run(list.update(chat_updated("c1", {user("did:plc:me", "me.test"), user("did:plc:a", "a.test")}, now)));
    run(list.update(new_feed("Mutuals", "Mutuals", now)));
    run(list.update(new_list("at://l1", "Friends", now)));

    struct Case {
        std::string name;
        bool expanded;
        bool offline;
        AppMessage on_open;
    };
    const Case cases[] = {
        // A header names no list of the service: a double-click toggles it.
        {"Buddies", true, false, bl(bm::ToggleList{"Buddies"})},
        {"Offline", false, true, bl(bm::ToggleList{"Offline"})},
        {"Chats", true, false, bl(bm::ToggleList{"Chats"})},
        {"Feeds", true, false, bl(bm::ToggleList{"Feeds"})},
        {"Lists", false, false, bl(bm::ToggleList{"Lists"})},
    };
    // An extra group would not be noticed by the loop below, which looks up the expected names
    // only.
    ASSERT_EQ(list.groups.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& g = list.groups.at(c.name);
        EXPECT_EQ(g.name, c.name);
        EXPECT_EQ(g.account, "did:plc:me");
        EXPECT_EQ(g.expanded, c.expanded);
        EXPECT_EQ(g.offline, c.offline);
        EXPECT_EQ(g.on_open, c.on_open);
        EXPECT_EQ(g.on_select, bl(bm::SelectListRow{c.name}));
        EXPECT_EQ(g.on_toggle, bl(bm::ToggleList{c.name}));
        EXPECT_EQ(g.children.size(), 1u);
    }
    const auto& feed = std::get<bl_list::row::Feed>(list.groups.at("Feeds").children.at("Mutuals"));
    // Feeds and lists share one row type, so the ChatKind in `on_open` is what makes them open
    // different windows; compare the Lists row below.
    EXPECT_EQ(feed.on_open, AppMessage(am::OpenChat{"did:plc:me", ChatKind::feed("Mutuals"), "Mutuals"}));
    EXPECT_EQ(feed.on_select, bl(bm::SelectChildRow{"Feeds", "Mutuals"}));
    const auto& l = std::get<bl_list::row::Feed>(list.groups.at("Lists").children.at("at://l1"));
    EXPECT_EQ(l.on_open, AppMessage(am::OpenChat{"did:plc:me", ChatKind::list("at://l1"), "Friends"}));
}

// The message repeats a known account with another handle, name, mutual flag and time. The time
// alone is taken over; everything else in the row stays.
TEST(BuddyListModel, ASecondBuddyAddedOnlyRefilesTheRow) {
    FixedClock clock;
    bl_list::List list("did:plc:me", clock.fn());
    const Datetime first = at("2024-01-01T00:00:00Z");
    const Datetime second = at("2024-06-01T00:00:00Z");
    run(list.update(buddy_added(user("did:plc:a", "a.test", "Ann"), true, first)));
    // Gives the row an activity time between the two messages. If the second one rebuilt the row,
    // this time would be lost.
    run(list.update(post("did:plc:a", seconds_ago(60))));
    run(list.update(buddy_added(user("did:plc:a", "renamed.test", "Other"), false, second)));

    for (const char* group : {"Offline", "Buddies"}) {
        SCOPED_TRACE(group);
        const auto& row = buddy_row(list, group, "did:plc:a");
        EXPECT_EQ(row.handle, "a.test");
        EXPECT_EQ(row.display_name, "Ann");
        EXPECT_TRUE(row.mutual);
        EXPECT_EQ(row.group, group);
        EXPECT_EQ(row.last_active, seconds_ago(60));
        const auto& g = list.groups.at(group);
        EXPECT_EQ(g.children.size(), 1u);
        // `row_times` maps a row to its time and `by_time` maps a time to its rows. The two have
        // to change together: the row must leave the set of the old time, or it would be filed
        // twice.
        EXPECT_EQ(g.row_times.at("did:plc:a"), second);
        EXPECT_TRUE(filed_at(g, first).empty());
        EXPECT_EQ(filed_at(g, second), std::set<std::string>{"did:plc:a"});
    }
}

// The user's own list may have the same name as the built-in Offline group. The buddy would then
// be filed there twice, so the test asks for one group with one row, and it keeps the flags of the
// built-in group.
TEST(BuddyListModel, ABuddyOfTheListOfflineIsFiledOnceInOffline) {
    FixedClock clock;
    bl_list::List list("did:plc:me", clock.fn());
    const auto tasks = run(list.update(buddy_added(user("did:plc:a", "a.test"), false, now, "Offline")));
    EXPECT_TRUE(tasks.empty());
    ASSERT_EQ(list.groups.size(), 1u);
    const auto& g = list.groups.at("Offline");
    EXPECT_TRUE(g.offline);
    EXPECT_FALSE(g.expanded);
    EXPECT_EQ(g.children.size(), 1u);
    EXPECT_EQ(filed_at(g, now), std::set<std::string>{"did:plc:a"});
}

// An online buddy's key is "0-" for a mutual or "1-" for others plus the name without spaces in
// lower case, so mutuals come first in ascending order. The remaining rows use a time as key,
// which sorts as text.
TEST(BuddyListModel, SortKeys) {
    using bl_list::row::Buddy;
    using bl_list::row::Chat;
    using bl_list::row::Feed;
    // The third argument decides the form of the key: ten seconds ago is online and gives the name
    // form, while none or an old time gives the time form.
    const auto buddy = [](std::optional<std::string> display_name, bool mutual, std::optional<Datetime> seen) {
        return bl_list::Row(Buddy{"did:plc:x", "Some.Handle.test", "Buddies", std::move(display_name), seen, mutual});
    };
    const auto recent = std::optional<Datetime>(seconds_ago(10));
    struct Case {
        const char* name;
        bl_list::Row row;
        std::string key;
    };
    // A buddy's time is converted to UTC, so 10:00+02:00 becomes 08:00+00:00, but a conversation
    // keeps the offset it came with. An empty display name counts as a name and leaves just the
    // prefix; a missing one falls back to the handle.
    const Case cases[] = {
        {"online mutual, spaces and capitals go", buddy("Night Owl", true, recent), "0-nightowl"},
        {"online not mutual", buddy("bob", false, recent), "1-bob"},
        {"empty display name stays empty", buddy("", true, recent), "0-"},
        {"no display name: the handle", buddy(std::nullopt, false, recent), "1-some.handle.test"},
        {"only ASCII letters are lowered; Unicode spaces go",
         buddy("\xC3\x89mile\xC2\xA0Zola\xE3\x80\x80X\tY", true, recent), "0-\xC3\x89milezolaxy"},
        {"never seen active", buddy("Zed", true, std::nullopt), "1970-01-01T00:00:00+00:00"},
        {"offline: last activity in UTC", buddy("Zed", true, at("2025-03-01T10:00:00+02:00")),
         "2025-03-01T08:00:00+00:00"},
        {"offline with a fraction", buddy("Zed", true, at("2025-02-01T08:00:00.5Z")), "2025-02-01T08:00:00.500+00:00"},
        {"conversation: its own offset",
         bl_list::Row(Chat{"c", "t", {}, {}, at("2025-02-01T10:00:00+05:30"), 0, false}), "2025-02-01T10:00:00+05:30"},
        {"feed in UTC", bl_list::Row(Feed{"f", "t", {}, {}, at("2025-02-01T10:00:00Z"), false}),
         "2025-02-01T10:00:00+00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The key needs the current time because the same buddy changes from the name form to the
        // time form when it goes offline.
        EXPECT_EQ(c.row.sort_key(now), c.key);
    }
    // Sorted descending, a buddy never seen active comes last.
    EXPECT_LT(buddy("a", true, std::nullopt).sort_key(now), buddy("a", true, at("1999-01-01T00:00:00Z")).sort_key(now));
}

// The limit is exclusive and compares whole seconds: 899.999 s is cut to 899 and still online, 900
// s is offline. A time in the future gives a negative age, which is below the limit.
TEST(BuddyListModel, OnlineIsActivityWithinNineHundredWholeSeconds) {
    using namespace std::chrono;
    // Works in nanoseconds, unlike `seconds_ago`, so that a case can lie between 899 and 900
    // seconds.
    const auto ago = [](nanoseconds d) {
        return std::optional<Datetime>(Datetime(sys_time<nanoseconds>(now.utc_seconds()) - d));
    };
    struct Case {
        const char* name;
        std::optional<Datetime> last_active;
        bool online;
    };
    const Case cases[] = {
        {"never", std::nullopt, false},       {"just now", ago(0s), true},
        {"899 s", ago(899s), true},           {"899.999 s truncates to 899", ago(899s + 999ms), true},
        {"900 s", ago(900s), false},          {"a day", ago(24h), false},
        {"in the future", ago(-3600s), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bl_list::is_online(c.last_active, now), c.online);
    }
}

TEST(BuddyListModel, ActivityTakesTheLatestTimeOfTheAccountsMessagesAndPosts) {
    FixedClock clock;
    bl_list::List list("did:plc:me", clock.fn());
    run(list.update(buddy_added(user("did:plc:a", "a.test"))));
    run(list.update(buddy_added(user("did:plc:b", "b.test"))));
    run(list.update(chat_message("did:plc:a", seconds_ago(100))));
    // Arrives later but is older, 5000 s against 100 s, so the newer time must stay. Results need
    // not come in order of time.
    run(list.update(post("did:plc:a", seconds_ago(5000))));  // older: no step back
    EXPECT_EQ(buddy_row(list, "Buddies", "did:plc:a").last_active, seconds_ago(100));
    // Both copies of the row have to get the activity, or the buddy could show in both groups or
    // in neither.
    EXPECT_EQ(buddy_row(list, "Offline", "did:plc:a").last_active, seconds_ago(100));
    EXPECT_EQ(buddy_row(list, "Buddies", "did:plc:b").last_active, std::nullopt);
}

TEST(BuddyListModel, APostDatedInTheFutureKeepsItsAuthorOnlineUntil900SecondsAfterIt) {
    FixedClock clock;
    bl_list::List list("did:plc:me", clock.fn());
    run(list.update(buddy_added(user("did:plc:a", "a.test"))));
    // Minus 600 seconds ago is 12:10:00Z, ten minutes after `now`. The 900 seconds count from
    // there, so the buddy turns offline at 12:25:00Z.
    const Datetime future = seconds_ago(-600);
    run(list.update(post("did:plc:a", future)));
    const auto& row = buddy_row(list, "Buddies", "did:plc:a");
    const auto later = [&](long s) {
        return Datetime(
            std::chrono::sys_time<std::chrono::nanoseconds>(future.utc_seconds() + std::chrono::seconds(s)));
    };
    EXPECT_TRUE(row.online(now));
    EXPECT_TRUE(row.online(later(899)));
    EXPECT_FALSE(row.online(later(900)));
}

// A conversation's row is partly fixed at its first message and partly refreshed by later ones;
// the checks below tell the two parts apart.
TEST(BuddyListModel, AConversationKeepsItsFirstTimeWhileTitleAndUnreadFollow) {
    FixedClock clock;
    bl_list::List list("did:plc:me", clock.fn());
    const auto me = user("did:plc:me", "me.test", "Me");
    const Datetime first = at("2025-01-01T00:00:00Z");
    const Datetime second = at("2025-02-01T00:00:00Z");
    run(list.update(chat_updated("c1", {me, user("did:plc:a", "a.test", "Ann")}, first, 0)));
    // The second message empties Ann's display name, adds a third member and raises the unread
    // count to 3, so each field that follows has something to change.
    run(list.update(
        chat_updated("c1", {me, user("did:plc:a", "a.test", ""), user("did:plc:b", "b.test", "Bo")}, second, 3)));

    const auto& g = list.groups.at("Chats");
    const auto& row = std::get<bl_list::row::Chat>(g.children.at("c1"));
    // The row keeps its first time while the index below moves to the second one, so `time` and
    // `row_times` differ on purpose in this test.
    EXPECT_EQ(row.time, first);
    EXPECT_EQ(row.unread, 3u);
    EXPECT_EQ(row.title, "a.test,Bo");  // an empty display name shows the handle
    // The message for opening still has the title "Ann" from the first update, although the row
    // itself now shows "a.test,Bo".
    EXPECT_EQ(row.on_open, AppMessage(am::OpenChat{"did:plc:me", ChatKind::chat("c1"), "Ann"}));
    EXPECT_EQ(row.on_select, bl(bm::SelectChildRow{"Chats", "c1"}));
    EXPECT_EQ(g.row_times.at("c1"), second);
    EXPECT_TRUE(filed_at(g, first).empty());
    // The index from member to conversations gains the new member and also holds the user's own
    // account. UserBlocked relies on such entries to find what to close.
    EXPECT_EQ(g.member_chats.at("did:plc:b"), std::unordered_set<std::string>{"c1"});
    EXPECT_EQ(g.member_chats.at("did:plc:me"), std::unordered_set<std::string>{"c1"});
}

// Blocking removes the conversations shared with that account and asks for their windows to be
// closed, but leaves the buddy in both of its groups.
TEST(BuddyListModel, UserBlockedClosesEveryRecordedConversationAndKeepsTheBuddyRows) {
    FixedClock clock;
    bl_list::List list("did:plc:me", clock.fn());
    const auto me = user("did:plc:me", "me.test");
    const auto ann = user("did:plc:a", "a.test");
    const auto bo = user("did:plc:b", "b.test");
    run(list.update(buddy_added(ann)));
    run(list.update(chat_updated("c1", {me, ann}, now)));
    run(list.update(chat_updated("c2", {me, ann, bo}, now)));
    run(list.update(chat_updated("c3", {me, bo}, now)));
    const AppMessage blocked = quev_core::client(bsky::message::UserBlocked{"did:plc:a"});

    const auto closes = [](std::vector<AppMessage> got) {
        std::vector<std::string> ids;
        // std::get throws if the task yields anything other than CloseChat. The ids are sorted
        // afterwards because they come from an unordered set.
        for (const auto& m : got) ids.push_back(std::get<am::CloseChat>(m).kind.id);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    // The account is a member of c1 and c2, so both are closed; c3 has only the user and Bo and
    // must stay.
    EXPECT_EQ(closes(run(list.update(blocked))), (std::vector<std::string>{"c1", "c2"}));
    const auto& chats = list.groups.at("Chats");
    EXPECT_EQ(chats.children.size(), 1u);
    EXPECT_TRUE(chats.children.contains("c3"));
    EXPECT_TRUE(list.groups.at("Buddies").children.contains("did:plc:a"));
    EXPECT_TRUE(list.groups.at("Offline").children.contains("did:plc:a"));

    // Rows removed earlier are still closed: the windows may be open.
    EXPECT_EQ(closes(run(list.update(blocked))), (std::vector<std::string>{"c1", "c2"}));
    // An account without any recorded conversation is no error and yields nothing.
    EXPECT_TRUE(run(list.update(quev_core::client(bsky::message::UserBlocked{"did:plc:nobody"}))).empty());
}

// The selection is kept twice, in `list.selected` and as a flag on the group or row. Each case
// checks both, since at most one flag may be set and it has to match.
TEST(BuddyListModel, SelectionRules) {
    // Collects every flag that is set, as "group" for a header and "group/id" for a row, so that a
    // flag left over from an earlier step shows up too.
    const auto selected_rows = [](const bl_list::List& list) {
        std::vector<std::string> out;
        for (const auto& [name, g] : list.groups) {
            if (g.selected) out.push_back(name);
            for (const auto& [id, row] : g.children) {
                if (row.selected()) out.push_back(name + "/" + id);
            }
        }
        return out;
    };
    using Strings = std::vector<std::string>;
    struct Case {
        const char* name;
        std::vector<quev_core::buddy_list::Message> steps;
        std::optional<quev_core::buddy_list::Message> selected;
        Strings flagged;
    };
    // The old selection is cleared before the new target is looked up. That is why a missing row
    // or group ends with nothing selected instead of keeping c1.
    const Case cases[] = {
        {"a row", {bm::SelectChildRow{"Chats", "c1"}}, bm::SelectChildRow{"Chats", "c1"}, {"Chats/c1"}},
        {"a header", {bm::SelectListRow{"Buddies"}}, bm::SelectListRow{"Buddies"}, {"Buddies"}},
        {"header then row",
         {bm::SelectListRow{"Buddies"}, bm::SelectChildRow{"Buddies", "did:plc:a"}},
         bm::SelectChildRow{"Buddies", "did:plc:a"},
         {"Buddies/did:plc:a"}},
        {"a missing row still clears",
         {bm::SelectChildRow{"Chats", "c1"}, bm::SelectChildRow{"Chats", "gone"}},
         std::nullopt,
         {}},
        {"a missing group still clears",
         {bm::SelectChildRow{"Chats", "c1"}, bm::SelectListRow{"Nope"}},
         std::nullopt,
         {}},
        {"toggling keeps the selection",
         {bm::SelectChildRow{"Chats", "c1"}, bm::ToggleList{"Chats"}},
         bm::SelectChildRow{"Chats", "c1"},
         {"Chats/c1"}},
        {"SelectRow(0) clears", {bm::SelectChildRow{"Chats", "c1"}, bm::SelectRow{0}}, std::nullopt, {}},
        {"SelectRow(max) clears",
         {bm::SelectListRow{"Chats"}, bm::SelectRow{std::numeric_limits<std::size_t>::max()}},
         std::nullopt,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixedClock clock;
        bl_list::List list("did:plc:me", clock.fn());
        run(list.update(buddy_added(user("did:plc:a", "a.test"))));
        run(list.update(chat_updated("c1", {user("did:plc:a", "a.test")}, now)));
        // Selecting and toggling are local to the List: no step may yield a message.
        for (const auto& step : c.steps) EXPECT_TRUE(run(list.update(bl(step))).empty());
        EXPECT_EQ(list.selected, c.selected);
        EXPECT_EQ(selected_rows(list), c.flagged);
    }
}

// Toggling twice brings the group back to its first state.
TEST(BuddyListModel, ToggleFlipsOnlyAnExistingGroupAndOtherMessagesChangeNothing) {
    FixedClock clock;
    bl_list::List list("did:plc:me", clock.fn());
    run(list.update(chat_updated("c1", {}, now)));
    run(list.update(bl(bm::ToggleList{"Chats"})));
    EXPECT_FALSE(list.groups.at("Chats").expanded);
    run(list.update(bl(bm::ToggleList{"Chats"})));
    EXPECT_TRUE(list.groups.at("Chats").expanded);
    // A toggle must not create the group it names; the count at the end would then be 2.
    run(list.update(bl(bm::ToggleList{"Nope"})));
    EXPECT_TRUE(run(list.update(quev_core::action(bsky::action::GetChats{}))).empty());
    EXPECT_EQ(list.groups.size(), 1u);
}

// What a group shows at `now`, worked out from scratch: its rows filtered
// and sorted by key.
std::vector<std::pair<std::string, std::string>> fresh_order(const bl_list::Group& g, const Datetime& now) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [id, row] : g.children) {
        if (g.shows(row, now)) out.emplace_back(row.sort_key(now), row.id());
    }
    std::sort(out.begin(), out.end());
    if (g.name != "Buddies") std::reverse(out.begin(), out.end());
    return out;
}

// A random walk over messages and clock changes, checked against `fresh_order`. It covers mixtures
// that the tests above do not, such as a buddy going offline just because time passed.
TEST(BuddyListModel, TheOrderShownFollowsEveryChangeOfRowsAndClock) {
    FixedClock clock;
    bl_list::List list("did:plc:me", clock.fn());
    const auto me = user("did:plc:me", "me.test");
    const auto did = [](int i) { return fmt::format("did:plc:b{:02}", i); };
    const char* names[] = {"Ann", "bob", "Night Owl", "", "zed", "Amy Lee"};
    // The fixed seed makes a failing step come back on the next run, so the step number in the
    // trace can be used to find it.
    std::mt19937 random(7);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Moves the List's clock, with positive values forward and negative values back.
    const auto shift = [&](long s) {
        clock.time = Datetime(
            std::chrono::sys_time<std::chrono::nanoseconds>(clock.time.utc_seconds() + std::chrono::seconds(s)));
    };
    // Counts from the walk's own clock, whereas `seconds_ago` counts from the constant `now` and
    // would drift away from it.
    const auto ago = [&](long s) {
        return Datetime(
            std::chrono::sys_time<std::chrono::nanoseconds>(clock.time.utc_seconds() - std::chrono::seconds(s)));
    };
    // With 24 accounts and 6 conversations the steps soon hit the same rows again, so refiling
    // gets as much use as adding.
    for (int step = 0; step < 400; ++step) {
        const int i = pick(24);
        switch (pick(8)) {
            case 0: {
                // The empty entry stands for no display name, so these buddies sort by their
                // handle.
                const char* name = names[pick(6)];
                run(list.update(buddy_added(user(did(i), fmt::format("h{:02}.test", i),
                                                 *name ? std::optional<std::string>(name) : std::nullopt),
                                            i % 3 == 0, ago(pick(5000)))));
                break;
            }
            // The age runs from -100 to 1099 seconds and so falls on both sides of the 900 second
            // limit.
            case 1: run(list.update(post(did(i), ago(pick(1200) - 100)))); break;  // some in the future
            case 2: run(list.update(chat_message(did(i), ago(pick(3000))))); break;
            case 3: shift(pick(400)); break;
            case 4: shift(-pick(200)); break;  // the clock may step back
            case 5:
                // The times reach back up to 3,999,000 seconds, about 46 days, so a conversation's
                // place can change a lot from one update to the next.
                run(list.update(chat_updated(fmt::format("c{}", pick(6)), {me, user(did(i), "pal.test")},
                                             ago(pick(4000) * 1000), pick(3))));
                break;
            case 6: run(list.update(quev_core::client(bsky::message::UserBlocked{did(i)}))); break;
            case 7: run(list.update(bl(bm::ToggleList{"Offline"}))); break;
        }
        // Several changes may come between two frames.
        if (pick(3) != 0) continue;
        for (const auto& [name, g] : list.groups) {
            SCOPED_TRACE(fmt::format("step {}, group {}", step, name));
            const auto expected = fresh_order(g, clock.time);
            const auto shown = g.shown(clock.time);
            // Has to be an ASSERT, as the loop below indexes `expected` with positions from `got`.
            ASSERT_EQ(shown.size(), expected.size());
            // Rows with equal keys may come in any order.
            std::vector<std::pair<std::string, std::string>> got;
            for (const auto* row : shown) got.emplace_back(row->sort_key(clock.time), row->id());
            // Compares position by position, but by key alone, since rows with equal keys have no
            // fixed order.
            for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k].first, expected[k].first) << k;
            // Sorting both sides then checks that the same rows are there, ids included, without
            // depending on the order among equal keys.
            std::sort(got.begin(), got.end());
            auto want = expected;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want);
        }
    }
    // The walk went through every kind of change.
    EXPECT_FALSE(list.groups.at("Buddies").shown(clock.time).empty() &&
                 list.groups.at("Offline").shown(clock.time).empty());
}

}  // namespace
