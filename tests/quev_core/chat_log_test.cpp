/*
 * Tests the chat log and its view state without a window. Posts built from short seeds are filed
 * into a Log, its display list is brought up to date, and the lines are compared as text with one
 * '>' per quoting level. Filing follows a fixed order: look the id up, take its row number, set
 * the account, insert, then refresh the list. Table tests spell out the expected drawing, while a
 * randomised one puts two logs through the same steps and demands that refreshing and rebuilding
 * agree. The rest pins down page cursors, scroll following, titles, names, row numbers and record
 * conversion.
 */
#include "chat_support.hpp"

#include <quev_core/chat/helpers.hpp>
#include <quev_core/chat/log.hpp>
#include <quev_core/windows/chat/log_view.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <random>
#include <set>

namespace quev_core::chat {
namespace {

using namespace chat_test;

// The three standings an author can have here: the log's own account, one that followed() adds,
// and one that is neither. A stranger's top-level post is still drawn, but a friend's reply to it
// is left out.
constexpr std::string_view me = "did:plc:me";
constexpr std::string_view friend_did = "did:plc:friend";
constexpr std::string_view stranger = "did:plc:stranger";

// Makes a new cell on each call, so an edit to one log's followed set can't reach another log
// unless both are handed the same pointer, as in TwoWays.
SharedBuddiesCell followed() {
    auto cell = std::make_shared<SharedBuddies>();
    cell->buddies.insert(std::string(friend_did));
    return cell;
}

// The lines of a log as drawn, top to bottom: each row's text after its
// quoting marks.
std::vector<std::string> drawn(const Log& log) {
    std::vector<std::string> out;
    for (const Line& line : log.display_lines()) {
        // Level counts down towards the deepest post of the thread: in a chain of three the root
        // has level 2 and comes out as ">>T", while the last reply has level 0 and no mark. The
        // row is dereferenced unchecked, so each line must name a row the log still holds.
        out.push_back(std::string(line.level, '>') + log.row(line.row)->text);
    }
    return out;
}

// Files posts as the window does, bringing the list up to date after each.
Log filed(const std::vector<PostSeed>& posts, SharedBuddiesCell buddies = followed()) {
    Log log(ChatKind::list("L"), std::string(me), std::move(buddies));
    for (const auto& seed : posts) {
        ChatRow row = ChatRow::from(post("L", seed));
        if (log.find(row.id)) continue;
        // Set before the insert, which files the row under this number. Distinct ids are numbered
        // 1, 2, 3 and so on in arrival order.
        row.row_id = log.next_row_id(row.id);
        row.account = std::string(me);
        log.insert(std::move(row));
        // Refreshing after each insert, not once at the end, makes each arrival change a list that
        // already stands, which is where a late parent or a second reply has to be fitted in.
        log.update_rows();
    }
    return log;
}

std::vector<std::string> threads(const std::vector<PostSeed>& posts) { return drawn(filed(posts)); }

// Each row drawn at most once, and each reply on the line after its
// parent's subtree began: the nearest line above it quoted once more is the
// post it answers (its root when the log lacks the parent).
void expect_threaded(const Log& log, const std::string& trail) {
    // A failed assertion returns from this helper alone, so a caller that loops has to ask
    // HasFatalFailure in order to stop.
    const auto lines = log.display_lines();
    std::set<RowId> seen;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_TRUE(seen.insert(lines[i].row).second) << trail << ": row " << lines[i].row.value << " twice";
        const ChatRow& r = *log.row(lines[i].row);
        if (!r.is_reply()) continue;
        const ChatRow* parent = r.parent ? log.row(*r.parent) : nullptr;
        if (!parent && r.root) parent = log.row(*r.root);
        ASSERT_NE(parent, nullptr) << trail << ": a reply shown without what it answers";
        // Ends one past the nearest line above with the wanted level, or at 0 when there is none.
        // With levels 2, 1, 0, 0, 0, 1 for P, Q, U, R, V, S, the walk from S at index 5 wants
        // level 2, passes V, R, U and Q, and stops at above = 1, so lines[0], P, is the parent.
        std::size_t above = i;
        while (above > 0 && lines[above - 1].level != lines[i].level + 1) --above;
        ASSERT_GT(above, 0u) << trail << ": nothing above " << r.text;
        ASSERT_EQ(lines[above - 1].row, parent->row_id) << trail << ": " << r.text << " under the wrong post";
    }
}

TEST(ChatLog, ThreadsRepliesUnderThePostsTheyAnswer) {
    const std::string f(friend_did), m(me), s(stranger);
    struct Case {
        std::string name;
        std::vector<PostSeed> posts;     // in arrival order
        std::vector<std::string> drawn;  // top to bottom
    };
    // Seeds give uri, author, text, time, parent, root. Siblings go by time and not arrival, so R2
    // from 11:00 stands above R1 from 12:00. Whole threads go by their newest post, so A from
    // 09:00, answered at 11:00, falls below B from 10:00. In the equal-times case A's time is
    // spelled differently but is the same instant, so filing order decides.
    const std::vector<Case> cases = {
        {"reply with its parent",
         {{"at://p", f, "P", "2024-05-01T10:00:00Z"}, {"at://r", f, "R", "2024-05-01T11:00:00Z", "at://p", "at://p"}},
         {">P", "R"}},
        {"reply whose parent is missing", {{"at://r", f, "R", "2024-05-01T11:00:00Z", "at://gone", "at://gone"}}, {}},
        {"reply whose parent is missing, under its root",
         {{"at://t", f, "T", "2024-05-01T09:00:00Z"},
          {"at://r", f, "R", "2024-05-01T11:00:00Z", "at://gone", "at://t"}},
         {">T", "R"}},
        {"parent by an account neither followed nor the user",
         {{"at://p", s, "P", "2024-05-01T10:00:00Z"}, {"at://r", f, "R", "2024-05-01T11:00:00Z", "at://p", "at://p"}},
         {"P"}},
        {"the user answering the user's own post",
         {{"at://p", m, "P", "2024-05-01T10:00:00Z"}, {"at://r", m, "R", "2024-05-01T11:00:00Z", "at://p", "at://p"}},
         {">P", "R"}},
        {"reply to a reply",
         {{"at://t", f, "T", "2024-05-01T09:00:00Z"},
          {"at://p", f, "P", "2024-05-01T10:00:00Z", "at://t", "at://t"},
          {"at://r", f, "R", "2024-05-01T11:00:00Z", "at://p", "at://t"}},
         {">>T", ">P", "R"}},
        {"two replies to one parent, each under it",
         {{"at://t", f, "T", "2024-05-01T09:00:00Z"},
          {"at://p", f, "P", "2024-05-01T10:00:00Z", "at://t", "at://t"},
          {"at://r1", f, "R1", "2024-05-01T12:00:00Z", "at://p", "at://t"},
          {"at://r2", f, "R2", "2024-05-01T11:00:00Z", "at://p", "at://t"}},
         {">>T", ">P", "R2", "R1"}},
        {"a thread stands where its newest reply is",
         {{"at://a", f, "A", "2024-05-01T09:00:00Z"},
          {"at://b", f, "B", "2024-05-01T10:00:00Z"},
          {"at://r", f, "R", "2024-05-01T11:00:00Z", "at://a", "at://a"}},
         {"B", ">A", "R"}},
        {"equal times in the order filed, across updates",
         {{"at://b", f, "B", "2024-05-01T10:00:00Z"},
          {"at://a", f, "A", "2024-05-01T10:00:00.000+00:00"},
          {"at://c", f, "C", "2024-05-01T10:00:00Z"}},
         {"B", "A", "C"}},
        {"a reply arriving before the post it answers",
         {{"at://r", f, "R", "2024-05-01T11:00:00Z", "at://p", "at://p"}, {"at://p", f, "P", "2024-05-01T10:00:00Z"}},
         {">P", "R"}},
        {"a post answering itself",
         {{"at://t", f, "T", "2024-05-01T09:00:00Z"}, {"at://r", f, "R", "2024-05-01T11:00:00Z", "at://r", "at://r"}},
         {"T"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(threads(c.posts), c.drawn) << c.name;
    }
}

// b1 posts, b2 answers, the user answers b2, and then b1 and the user each
// answer b2 again and b2 answers b1's post a second time: in whatever order
// the posts arrive, each shows once, under the post it answers.
TEST(ChatLog, SecondRepliesStandUnderTheirOwnParentInAnyArrivalOrder) {
    const std::string b1 = "did:plc:b1", b2 = "did:plc:b2", m(me);
    auto buddies = std::make_shared<SharedBuddies>();
    // Both have to be followed: a reply to an account that is neither followed nor the user is
    // left out, and the expected list would shrink.
    buddies->buddies = {b1, b2};
    const std::vector<PostSeed> posts = {
        {"at://p", b1, "P", "2024-05-01T10:00:00Z"},
        {"at://q", b2, "Q", "2024-05-01T10:01:00Z", "at://p", "at://p"},
        {"at://u", m, "U", "2024-05-01T10:02:00Z", "at://q", "at://p"},
        {"at://r", b1, "R", "2024-05-01T10:03:00Z", "at://q", "at://p"},
        {"at://v", m, "V", "2024-05-01T10:04:00Z", "at://q", "at://p"},
        {"at://s", b2, "S", "2024-05-01T10:05:00Z", "at://p", "at://p"},
    };
    // Levels are counted from the thread's deepest posts, so S, a direct answer to P, carries one
    // mark although nothing answers it. Under Q the replies go by time, U at 10:02, R at 10:03, V
    // at 10:04, and S comes after Q's whole subtree.
    const std::vector<std::string> wanted = {">>P", ">Q", "U", "R", "V", ">S"};
    // Must start sorted: next_permutation steps to the next larger order and returns false after
    // the last, so from here the loop covers all 720 orders of six posts.
    std::vector<std::size_t> order = {0, 1, 2, 3, 4, 5};
    do {
        std::vector<PostSeed> arriving;
        std::string trail = "arrival";
        for (const std::size_t i : order) {
            arriving.push_back(posts[i]);
            trail += " " + posts[i].uri;
        }
        const Log log = filed(arriving, buddies);
        ASSERT_EQ(drawn(log), wanted) << trail;
        // A second log from the same arrivals, rebuilt whole, shows that the result does not
        // depend on which way the list was made.
        Log rebuilt = filed(arriving, buddies);
        rebuilt.rebuild_rows();
        ASSERT_EQ(drawn(rebuilt), wanted) << trail;
    } while (std::next_permutation(order.begin(), order.end()));

    // The seed as it was first seen: the user's reply, then b1's second one.
    const Log first = filed({posts[0], posts[1], posts[2]}, buddies);
    EXPECT_EQ(drawn(first), (std::vector<std::string>{">>P", ">Q", "U"}));
}

// Two logs given the same steps: one brings its display list up to date
// entry by entry, the other rebuilds it whole each time.
struct TwoWays {
    // Declared before the logs because both take this pointer in their own initialisers. Sharing
    // it lets one edit of the followed set reach both.
    SharedBuddiesCell buddies = followed();
    Log updated{ChatKind::list("L"), std::string(me), buddies};
    Log rebuilt{ChatKind::list("L"), std::string(me), buddies};
    LogView updated_view;
    LogView rebuilt_view;

    void file(const PostSeed& seed) {
        for (Log* log : {&updated, &rebuilt}) {
            ChatRow row = ChatRow::from(post("L", seed));
            // An id is still found after a block has removed its row, so a blocked post does not
            // come back when its uri is drawn again. Returning at the first log is enough, as both
            // have been given the same ids.
            if (log->find(row.id)) return;  // as the window files a post: once
            row.row_id = log->next_row_id(row.id);
            row.account = std::string(me);
            log->insert(std::move(row));
        }
    }
    // The step runs twice, so a random choice has to be made before it and captured; drawing
    // inside would feed the two logs different input.
    void both(const std::function<void(Log&, LogView&)>& step) {
        step(updated, updated_view);
        step(rebuilt, rebuilt_view);
    }
    void bring_up_to_date() {
        updated.update_rows();
        rebuilt.rebuild_rows();
    }

    using Line = std::pair<std::uint64_t, std::uint64_t>;
    // Pairs each key's id with its revision, so the two views must agree on the state of each line
    // as well as on which lines there are.
    static std::vector<Line> lines(const Log& log, const LogView& view) {
        std::vector<Line> out;
        for (const auto& key : view.keys(log).flat()) out.emplace_back(key.id, key.revision);
        return out;
    }
    // Also called after steps that did not refresh the lists, so the logs have to agree while rows
    // are still waiting to be taken in.
    void expect_same(const std::string& trail) const {
        ASSERT_EQ(updated.display_lines(), rebuilt.display_lines()) << trail;
        ASSERT_EQ(lines(updated, updated_view), lines(rebuilt, rebuilt_view)) << trail;
    }
};

TEST(ChatLog, UpdatingEntryByEntryGivesTheListARebuildGives) {
    // Positions matter: index 0 is the user, whom the block step skips, and the last entry is the
    // account that the follow step adds and removes.
    const std::vector<std::string> authors = {std::string(me), std::string(friend_did), std::string(stranger),
                                              "did:plc:later"};
    for (unsigned seed = 1; seed <= 60; ++seed) {
        // The engine's stream is fixed by the standard but the distribution's mapping is not, so a
        // seed may play out differently with another standard library. The trail therefore records
        // the steps themselves.
        std::mt19937 random(seed);
        // Gives 0 to n - 1. The subtraction wraps for zero, so n must be at least 1.
        const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
        const std::size_t pool = 10 + pick(60);  // posts there are to file, answer and quote
        const auto uri = [&] { return fmt::format("at://p{}", pick(pool)); };
        TwoWays logs;
        std::string trail = fmt::format("seed {}:", seed);
        for (int step = 0; step < 150; ++step) {
            // One draw out of 100 sets the mix: 70 file a post, 15 hover or select, and 5 each
            // name a member, change who is followed, or block an author.
            const std::size_t what = pick(100);
            if (what < 70) {
                // A post, often answering another (filed or not yet, itself,
                // the same one twice); the times collide often.
                PostSeed post{uri(), authors[pick(authors.size())], "text", ""};
                // PostSeed holds a view of the time, so the text needs a variable that lives until
                // the post is filed.
                const std::string time = fmt::format("2024-05-01T10:{:02}:{:02}Z", pick(3), pick(20));
                post.time = time;
                // Parent and root are drawn independently in case 1 and one is missing in cases 0
                // and 3, so malformed replies are filed too; 4 leaves a plain post.
                switch (pick(5)) {
                    case 0: post.parent = uri(); break;
                    case 1: post.parent = uri(), post.root = uri(); break;
                    case 2: post.parent = post.root = uri(); break;
                    case 3: post.root = uri(); break;
                    default: break;
                }
                trail += fmt::format(" file {} {} {} {}>{};", post.uri, post.author, time, post.parent.value_or("-"),
                                     post.root.value_or("-"));
                logs.file(post);
                // Now and then several rows before the list is brought up to date.
                if (pick(4) > 0) {
                    logs.bring_up_to_date();
                    // Threading is checked right after a refresh, when the list has to reflect the
                    // rows. One log will do, since expect_same ties the other to it.
                    expect_threaded(logs.updated, trail);
                }
            } else if (what < 85) {
                // Ids are numbered from 1 and there are at most pool of them, so this range covers
                // each row that can exist, and also numbers not yet given out or whose row is
                // gone.
                const RowId row{static_cast<std::uint32_t>(1 + pick(pool))};
                const std::size_t how = pick(4);
                trail += fmt::format(" {} {};", std::array{"hover", "unhover", "select", "deselect"}[how], row.value);
                logs.both([&](Log& log, LogView& view) {
                    if (how == 0) view.hover(log, row);
                    if (how == 1) view.unhover(row);
                    if (how == 2) view.select(log, row);
                    if (how == 3) view.select(log, std::nullopt);
                });
            } else if (what < 90) {
                const std::string& author = authors[pick(authors.size())];
                const std::string name = fmt::format("name {}", pick(3));
                trail += fmt::format(" name {} {};", author, name);
                const std::vector<bluesky::User> members = {user(author, author + ".test", name)};
                logs.both([&](Log& log, LogView&) { log.fill_member_names(members); });
            } else if (what < 95) {
                const std::string later = authors.back();
                const bool follow = !logs.buddies->buddies.contains(later);
                trail += follow ? " follow;" : " unfollow;";
                if (follow) {
                    logs.buddies->buddies.insert(later);
                } else {
                    logs.buddies->buddies.erase(later);
                }
                // The set is edited in place behind the shared pointer and neither log is told
                // directly; the counter marks the change.
                ++logs.buddies->revision;
            } else {
                const std::string& author = authors[1 + pick(authors.size() - 1)];
                trail += fmt::format(" block {};", author);
                logs.both([&](Log& log, LogView&) { log.remove_author(author); });
            }
            logs.expect_same(trail);
            // Without this the loops would run on after a failed helper and bury the first trail
            // under later ones.
            if (::testing::Test::HasFatalFailure()) return;
        }
        // The last steps may have left rows waiting, so the seed ends with one comparison of
        // refreshed lists.
        logs.bring_up_to_date();
        logs.expect_same(trail);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Cursors compare as text and the lesser is the older page, which is why "abc" is kept over "abcd"
// in either order. An absent cursor clears the stored one, but the oldest seen is still
// remembered: after b, a and absent, another b is not older than a and is refused.
TEST(ChatLog, KeepsTheCursorOfTheOldestPage) {
    struct Case {
        std::vector<std::optional<std::string>> arriving;  // in order
        std::optional<std::string> kept;
    };
    const std::vector<Case> cases = {
        {{"1714550400000::b", "1714550300000::a"}, "1714550300000::a"},  // sorts before: the older page
        {{"1714550400000::b", "1714550500000::c"}, "1714550400000::b"},  // after
        {{"1714550400000::b", "1714550400000::b"}, "1714550400000::b"},  // equal
        {{"abc", "abcd"}, "abc"},                                        // the stored one is its prefix
        {{"abcd", "abc"}, "abc"},                                        // it is the stored one's prefix
        {{"1714550400000::b", std::nullopt}, std::nullopt},              // absent: no older page
        {{"x"}, "x"},                                                    // nothing stored
        {{std::nullopt, "x"}, "x"},                                      // nothing seen before
        // The last page reached, then a refresh of the newest page: no
        // older page comes back with it.
        {{"1714550400000::b", "1714550300000::a", std::nullopt, "1714550400000::b"}, std::nullopt},
        // ... but a page older than any seen still does.
        {{"1714550400000::b", std::nullopt, "1714550300000::a"}, "1714550300000::a"},
    };
    for (const auto& c : cases) {
        Log log(ChatKind::feed("F"), std::string(me), followed());
        std::string trail;
        for (const auto& cursor : c.arriving) {
            log.maybe_update_cursor(cursor);
            trail += cursor.value_or("-") + " ";
        }
        EXPECT_EQ(log.cursor(), c.kept) << trail;
    }
}

TEST(ChatLog, FollowsNewRowsOnlyAtTheBottomOnceScrolled) {
    const ChatKind feed = ChatKind::feed("F");
    LogView log;
    // A feed and a list share the name F, so a single snap on "feed-F" shows that the kind is part
    // of the scrollable's id.
    const std::vector<std::string> ids = {"feed-F", "list-F"};

    auto ran = Probe::run(log.maybe_scroll(feed, 0.3f), ids);
    ASSERT_EQ(ran.snaps.size(), 1u) << "never scrolled: follows wherever the view is";
    EXPECT_EQ(ran.snaps[0].first, "feed-F");
    EXPECT_EQ(ran.snaps[0].second, (ui::operation::RelativeOffset{0.0f, 1.0f}));

    // Once a position has been recorded, the one passed to maybe_scroll decides: 0.999 falls just
    // short of the bottom and gives no snap, while 1.0 gives one although the recorded position is
    // still 0.999.
    log.scrolled_to({0.0f, 0.999f});
    EXPECT_TRUE(Probe::run(log.maybe_scroll(feed, 0.999f), ids).snaps.empty());
    EXPECT_EQ(Probe::run(log.maybe_scroll(feed, 1.0f), ids).snaps.size(), 1u);
}

// Names are joined by a bare comma in member order with the user skipped. An empty display name
// and an absent one both fall back to the handle.
TEST(ChatLog, TitleNamesEveryOtherMember) {
    const auto me_user = user(std::string(me), "me.test", "Me");
    const auto alice = user("did:plc:alice", "alice.test", "Alice");
    const auto bob = user("did:plc:bob", "bob.test", "");
    const auto carol = user("did:plc:carol", "carol.test");
    const std::vector<std::pair<std::vector<bluesky::User>, std::string>> cases = {
        {{alice, me_user, bob}, "Alice,bob.test"},
        {{me_user, carol}, "carol.test"},
        {{me_user}, ""},
        {{}, ""},
    };
    for (const auto& [members, title] : cases) EXPECT_EQ(title_for_chat(me, members), title);
}

TEST(ChatLog, MemberNamesStayOnceStoredAndNameEarlierRows) {
    Log log(ChatKind::chat("C"), std::string(me), followed());
    // A direct message brings a sender id but no name, so the row stays unnamed until the member
    // list fills it in.
    ChatRow row = ChatRow::from(direct("m1", "C", "did:plc:alice", "hi", "2024-05-01T10:00:00Z"));
    row.row_id = log.next_row_id(row.id);
    log.insert(std::move(row));

    const std::vector<bluesky::User> first = {user("did:plc:alice", "alice.test", "Alice")};
    log.fill_member_names(first);
    EXPECT_EQ(log.row(RowId{1})->author_name, "Alice");

    const std::vector<bluesky::User> renamed = {user("did:plc:alice", "alice.test", "Alice B.")};
    log.fill_member_names(renamed);
    EXPECT_EQ(log.row(RowId{1})->author_name, "Alice");
}

TEST(ChatLog, NumbersIdsOnceAndForgetsNoIdAfterABlock) {
    Log log(ChatKind::list("L"), std::string(me), followed());
    EXPECT_EQ(log.next_row_id("a"), RowId{1});
    EXPECT_EQ(log.next_row_id("b"), RowId{2});
    EXPECT_EQ(log.next_row_id("a"), RowId{1});

    ChatRow row = ChatRow::from(post("L", {"a", std::string(friend_did), "A", "2024-05-01T10:00:00Z"}));
    row.row_id = RowId{1};
    // Inserted as a copy, so the same row can be altered and offered again below.
    log.insert(row);
    row.text = "changed";
    log.insert(row);  // the same number again keeps the first row
    EXPECT_EQ(log.row(RowId{1})->text, "A");

    LogView view;
    view.select(log, RowId{1});
    log.remove_author(std::string(friend_did));
    EXPECT_EQ(log.row_count(), 0u);
    // The id keeps its number although the row is gone; filing code that asks find() first will
    // thus not take the post in again.
    EXPECT_EQ(log.find("a"), RowId{1});
    // The selection is looked up in the log on each call, so a removed row gives null and not a
    // stale pointer.
    EXPECT_EQ(view.selected_row(log), nullptr);
}

TEST(ChatLog, ConvertsPostsAndMessages) {
    auto p = post("L", {"at://r", "did:plc:x", "hello", "2024-05-01T10:00:00Z", "at://p", "at://t"});
    p.created_at = at("2020-01-01T00:00:00Z");
    p.user.display_name = "";
    p.liked = "at://like";
    const ChatRow row = ChatRow::from(p);
    EXPECT_EQ(row.time, at("2024-05-01T10:00:00Z")) << "filed at sort_at, not created_at";
    EXPECT_EQ(row.author_name, "did:plc:x.test") << "an empty display name gives the handle";
    EXPECT_EQ(row.parent, "at://p");
    EXPECT_EQ(row.root, "at://t");
    EXPECT_EQ(row.liked, "at://like");
    EXPECT_EQ(row.cid, "cid-at://r");
    EXPECT_TRUE(row.stats.has_value());

    auto m = direct("m", "C", "did:plc:x", "yo", "2024-05-01T10:00:00Z");
    // Set to show that the conversion ignores it.
    m.reply_id = "at://p";
    const ChatRow message_row = ChatRow::from(m);
    EXPECT_FALSE(message_row.is_reply()) << "direct messages are never replies";
    EXPECT_FALSE(message_row.author_name.has_value());
    EXPECT_FALSE(message_row.stats.has_value());
}

}  // namespace
}  // namespace quev_core::chat
