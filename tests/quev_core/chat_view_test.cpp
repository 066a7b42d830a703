/*
 * Drives a whole chat window in memory: a message goes through Window::update, the harness
 * rebuilds the view, and the test then clicks, presses keys, looks for text or samples rendered
 * pixels. Clicks and keys return the messages they produce, but these are not fed back, so a test
 * that wants the effect sends the message itself. Rows are numbered from 1 in arrival order, which
 * is how the tests come to name RowId{1} and its neighbours. Expected names and counts come from
 * the builders' fixed values, for instance handles ending in ".test".
 */
#include "../scoped_env.hpp"
#include "chat_support.hpp"

#include <quev_core/theme.hpp>
#include <quev_core/windows/chat.hpp>

#include <ui/operations/scrollable.hpp>
#include <ui/testing.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>

#include <fmt/format.h>

namespace quev_core::chat {
namespace {

using namespace chat_test;
namespace act = bluesky::action;
namespace app = quev_core::message;
namespace result = bluesky::message;
using ui::keyboard::Named;

const std::string me = "did:plc:me";
const std::string alice = "did:plc:alice";

// One chat window in memory at 300 x 300, its view rebuilt after each message.
struct Screen {
    // The view callback captures this, so a Screen must stay where it was built. Opening the
    // window comes last, once the harness can show it.
    explicit Screen(ChatKind k, float scale = 1)
        : kind(std::move(k)),
          window(kind, me, kind.is_chat() ? "Alice's Chat" : "Following", classic_2000(), buddies()),
          harness({300, 300}, [this] { return window.view(id); }, scale, classic_2000()) {
        Probe::run(window.on_open(id));
    }
    // Loading the fonts here, in an argument of the window's initialiser, gets it done before the
    // harness is constructed.
    static SharedBuddiesCell buddies() {
        ui::testing::load_fonts();
        auto cell = std::make_shared<SharedBuddies>();
        cell->buddies.insert(alice);
        return cell;
    }
    // Applies the message, runs the resulting task at once and only then rebuilds, so later
    // lookups see the new state. Messages the task gave are returned and not applied.
    Ran send(AppMessage m) {
        auto ran = Probe::run(window.update(std::move(m)));
        harness.rebuild();
        return ran;
    }
    // Uses kind.id as the list id, for feeds and lists alike; conversations take NewChatMessage
    // instead.
    Ran add(const PostSeed& seed) { return send(client(result::NewListMessage{post(kind.id, seed)})); }
    Ran select(RowId row) { return send(app::Chat{kind, message::SelectRow{row}}); }

    // The absolute bounds of the node at `path` (child indices from the root).
    ui::Rectangle bounds(std::initializer_list<std::size_t> path) {
        ui::Layout at(harness.layout());
        for (const auto i : path) at = at.child(i);
        return at.bounds();
    }
    // The action bar's k-th control.
    ui::Rectangle action_bar(std::size_t k) { return bounds({0, 2, 0, 0, 0, k}); }
    std::vector<AppMessage> click(ui::Rectangle where) { return harness.click(where.center()); }

    std::vector<AppMessage> key(ui::keyboard::Key k, ui::keyboard::Modifiers modifiers = {}) {
        return harness.send(ui::keyboard::KeyPressed{k, k, ui::keyboard::Location::Standard, modifiers, std::nullopt});
    }
    // Relies on the editor being the first thing that focus_next reaches.
    void focus_editor() { harness.operate(*ui::operation::focus_next()); }

    bool shows(std::string_view text) { return harness.find_text(text).has_value(); }

    // Members are initialised in this order: the window reads kind, and the harness's callback
    // uses both id and window, so the harness has to stay last.
    ChatKind kind;
    ui::window::Id id = ui::window::Id::unique();
    Window window;
    ui::testing::Harness<AppMessage> harness;
};

// Takes the rectangle in layout units and scales it to pixels: at scale 2, x 10 and width 5 cover
// pixels 20 to 29. The colour must match exactly, so blended edge pixels don't count and one solid
// pixel is enough.
bool any_pixel(const QImage& image, ui::Rectangle r, float scale, std::uint32_t argb) {
    for (int y = int(r.y * scale); y < int((r.y + r.height) * scale); ++y) {
        for (int x = int(r.x * scale); x < int((r.x + r.width) * scale); ++x) {
            if (ui::testing::pixel(image, x, y) == argb) return true;
        }
    }
    return false;
}

// Returns an AppMessage so that std::vector{action_message(...)} deduces the same vector type that
// a click returns.
AppMessage action_message(bluesky::Action a) { return action(std::move(a)); }

TEST(ChatView, FeedActionBarActsOnlyOnASelectedPost) {
    Screen s(ChatKind::feed("F"));
    s.add({"at://p", alice, "first post", "2024-05-01T10:00:00Z"});

    for (std::size_t k : {0u, 1u, 3u, 4u}) {
        EXPECT_TRUE(s.click(s.action_bar(k)).empty()) << "control " << k << " acts without a selection";
    }
    EXPECT_TRUE(s.shows("Nothing selected"));

    s.select(RowId{1});
    // The like names the post by its uri, not by the row number used for selecting it.
    EXPECT_EQ(s.click(s.action_bar(0)), std::vector{action_message(act::LikePost{"at://p"})});
    EXPECT_EQ(s.click(s.action_bar(1)).front(), (AppMessage(app::Chat{s.kind, message::ReplyingTo{RowId{1}}})));
    // The prompt shows the handle while the action carries the DID. The click asks for
    // confirmation and does not block by itself.
    EXPECT_EQ(s.click(s.action_bar(3)),
              (std::vector<AppMessage>{
                  app::OpenConfirm{"Block did:plc:alice.test? This can only be undone on Bluesky's website.",
                                   "Block did:plc:alice.test?", action(act::BlockUser{alice}), std::nullopt}}));
    EXPECT_EQ(s.click(s.action_bar(4)),
              (std::vector<AppMessage>{app::OpenConfirm{
                  "Flag post by did:plc:alice.test? This can only be undone on Bluesky's website.",
                  "Report did:plc:alice.test?",
                  action(act::CreateReport{bluesky::ReportReason::Other, "cid-at://p", "at://p"}), std::nullopt}}));

    // The reply toggle switched on shows the target; pressed again it clears it.
    s.send(app::Chat{s.kind, message::ReplyingTo{RowId{1}}});
    EXPECT_TRUE(s.shows("replying to did:plc:alice.test:"));
    EXPECT_EQ(s.click(s.action_bar(1)).front(), (AppMessage(app::Chat{s.kind, message::ReplyingTo{std::nullopt}})));
}

TEST(ChatView, LikeIconTurnsRedWhileLiked) {
    Screen s(ChatKind::feed("F"));
    s.add({"at://p", alice, "first post", "2024-05-01T10:00:00Z"});
    s.select(RowId{1});
    // Renders afresh on each call, so it reflects the last message sent. The colour is opaque red.
    const auto red = [&] { return any_pixel(s.harness.render(), s.action_bar(0), 1, 0xFFFF0000); };
    EXPECT_FALSE(red());

    // The like's own uri arrives with this confirmation and has to be kept, because undoing the
    // like names both it and the post.
    s.send(client(result::PostLiked{"at://p", "at://like"}));
    EXPECT_TRUE(red());
    EXPECT_EQ(s.click(s.action_bar(0)), (std::vector{action_message(act::UnLikePost{"at://p", "at://like"})}));

    s.send(client(result::PostUnLiked{"at://p"}));
    EXPECT_FALSE(red());
}

TEST(ChatView, ConversationBlocksTheOtherPartyByTheWindowTitle) {
    Screen s(ChatKind::chat("c"));
    EXPECT_TRUE(s.window.list_actions().empty());
    EXPECT_TRUE(s.click(s.action_bar(0)).empty()) << "nobody to block yet";

    // The other party is learnt from the sender of this message; until then there is no DID to
    // block.
    s.send(client(result::NewChatMessage{direct("m1", "c", alice, "hello there", "2024-05-01T10:00:00Z")}));
    s.select(RowId{1});
    // Direct messages carry no counts, so the line must be absent and not filled with zeros.
    EXPECT_TRUE(s.shows("Likes: 0  Replies: 0  Reposts: 0  Quotes: 0") == false);
    // The wording takes the window's title, while the action still names the sender's DID.
    EXPECT_EQ(s.click(s.action_bar(0)), (std::vector<AppMessage>{app::OpenConfirm{
                                            "Block Alice's Chat? This can only be undone on Bluesky's website.",
                                            "Block Alice's Chat?", action(act::BlockUser{alice}), std::nullopt}}));
}

TEST(ChatView, LoadMoreFetchesTheOlderPageUntilThereIsNone) {
    const std::vector<std::pair<ChatKind, bluesky::Action>> cases = {
        {ChatKind::chat("c"), act::FetchChat{"c", "k1"}},
        {ChatKind::feed("F"), act::FetchFeed{"F", "k1"}},
        {ChatKind::list("L"), act::FetchList{"L", "k1"}},
    };
    for (const auto& [kind, fetch] : cases) {
        Screen s(kind);
        // Conversations have a cursor message of their own; feeds and lists share one.
        const auto cursor = [&](std::optional<std::string> c) {
            if (kind.is_chat()) return s.send(client(result::NewChatCursor{kind.id, std::move(c)}));
            return s.send(client(result::NewListCursor{kind.id, std::move(c)}));
        };
        EXPECT_FALSE(s.shows("Load more."));
        cursor("k1");
        EXPECT_EQ(s.harness.click_text("Load more."), std::vector{action_message(fetch)}) << fmt::format("{}", kind);
        // An absent cursor means there is no older page, so the button has to go.
        cursor(std::nullopt);
        EXPECT_FALSE(s.shows("Load more."));
    }
}

TEST(ChatView, EnterSendsFromTheFocusedEditorOnly) {
    for (const auto& [kind, sent] : std::vector<std::pair<ChatKind, std::optional<RowId>>>{
             {ChatKind::chat("c"), std::nullopt}, {ChatKind::feed("F"), std::nullopt}}) {
        Screen s(kind);
        // The view passes empty text on as it is, so Enter in an untouched editor still gives a
        // SendMessage.
        const AppMessage send_empty = app::Chat{kind, message::SendMessage{"", sent}};

        EXPECT_TRUE(s.key(Named::Enter).empty()) << "the editor is not focused";
        s.focus_editor();
        EXPECT_EQ(s.key(Named::Enter), std::vector{send_empty});

        // The same key with shift becomes an edit of the text, so only the modifier tells a line
        // break from a send.
        const auto shifted = s.key(Named::Enter, {.shift = true});
        EXPECT_EQ(shifted, (std::vector<AppMessage>{app::Chat{
                               kind, message::Editor{ui::text_editor::action::Edit{ui::text_editor::edit::Enter{}}}}}))
            << "Shift+Enter breaks the line and sends nothing";
    }
}

TEST(ChatView, EnterSendsTheWholeTextAndTheReplyTarget) {
    Screen s(ChatKind::feed("F"));
    s.add({"at://p", alice, "first post", "2024-05-01T10:00:00Z"});
    s.select(RowId{1});
    s.send(app::Chat{s.kind, message::ReplyingTo{RowId{1}}});
    // An insert edit takes one character, so text is typed one message at a time.
    for (const char32_t c : std::u32string(U"two")) {
        s.send(app::Chat{s.kind, message::Editor{ui::text_editor::action::Edit{ui::text_editor::edit::Insert{c}}}});
    }
    // Sent as an edit, past the key handling, so it breaks the line and shows up as the "\n" in
    // the text sent below.
    s.send(app::Chat{s.kind, message::Editor{ui::text_editor::action::Edit{ui::text_editor::edit::Enter{}}}});
    s.send(app::Chat{s.kind, message::Editor{ui::text_editor::action::Edit{ui::text_editor::edit::Insert{'x'}}}});
    s.focus_editor();
    EXPECT_EQ(s.key(Named::Enter),
              (std::vector<AppMessage>{app::Chat{s.kind, message::SendMessage{"two\nx", RowId{1}}}}));
}

TEST(ChatView, StatusRowShowsTheSelectedPostInTheLocalZone) {
    struct Case {
        const char* tz;
        std::string_view time;
        std::string date;
    };
    // Each case crosses something: 02:07 UTC is still the evening before in New York, five hours
    // behind in early March; 16:30+02:00 is 14:30 UTC and 10:30 there in summer; Kolkata's five
    // and a half hours carry 18:45 on 31 December to 00:15 on 1 January, shown as 12:15 AM. Day
    // and hour are padded with a space to two places.
    const std::vector<Case> cases = {
        {"America/New_York", "2024-03-05T02:07:00Z", "March  4 at  9:07 PM"},
        {"America/New_York", "2024-07-15T16:30:00+02:00", "July 15 at 10:30 AM"},
        {"Asia/Kolkata", "2024-03-05T02:07:00Z", "March  5 at  7:37 AM"},
        {"Asia/Kolkata", "2024-12-31T18:45:00Z", "January  1 at 12:15 AM"},
    };
    for (const auto& c : cases) {
        // Set before the Screen is built and, being declared first, destroyed after it, so the
        // zone holds for the window's whole life.
        test_support::ScopedEnv tz("TZ", c.tz);
        Screen s(ChatKind::feed("F"));
        s.add({"at://p", alice, "first post", c.time});
        EXPECT_TRUE(s.shows("Nothing selected"));
        s.select(RowId{1});
        EXPECT_TRUE(s.shows("Likes: 3  Replies: 2  Reposts: 4  Quotes: 1"));
        EXPECT_TRUE(s.shows(c.date)) << c.tz << " " << c.time;
        s.send(app::Chat{s.kind, message::DeselectRow{}});
        EXPECT_TRUE(s.shows("Nothing selected"));
    }
}

TEST(ChatView, StatusRowCountsFollowTheLikeAndNewerCopies) {
    Screen s(ChatKind::feed("F"));
    s.add({"at://p", alice, "first post", "2024-05-01T10:00:00Z"});
    s.select(RowId{1});
    EXPECT_TRUE(s.shows("Likes: 3  Replies: 2  Reposts: 4  Quotes: 1"));
    // The window adds the like to its own count, 3 to 4, without waiting for a new copy of the
    // post.
    s.send(client(result::PostLiked{"at://p", "at://like"}));
    EXPECT_TRUE(s.shows("Likes: 4  Replies: 2  Reposts: 4  Quotes: 1")) << "the count agrees with the red heart";

    // Same uri, so it refreshes the row already there and the selection stays. Its counts replace
    // the adjusted ones, and as it carries no like of the user's, the heart goes out as well.
    auto copy = post("F", {"at://p", alice, "first post", "2024-05-01T10:00:00Z"});
    copy.stats = {.likes = 9, .quotes = 0, .replies = 5, .reposts = 1};
    s.send(client(result::NewListMessage{copy}));
    EXPECT_TRUE(s.shows("Likes: 9  Replies: 5  Reposts: 1  Quotes: 0")) << "the poll's copy wins";
    EXPECT_FALSE(any_pixel(s.harness.render(), s.action_bar(0), 1, 0xFFFF0000)) << "the copy is not liked";
}

TEST(ChatView, AFailedActionShowsItsReasonInTheWindowThatSentIt) {
    using Reason = bluesky::ReportReason;
    struct Case {
        ChatKind kind;
        bluesky::Action action;
        std::string shown;  // empty: another window's
    };
    // A failure belongs to a window when its action fits what the window holds. Sends and fetches
    // must match in kind and id, so FetchList "F" is not for feed F; likes and reports go by a
    // post in the log, and blocks by an author in it. The word after "Not" follows the kind of
    // action.
    const std::vector<Case> cases = {
        {ChatKind::feed("F"), act::JustPost{"F", "hi"}, "Not sent: the service is down"},
        {ChatKind::feed("F"), act::JustPost{"G", "hi"}, ""},
        {ChatKind::list("F"), act::Lists{"F", bluesky::lists_action::ReplyToPost{"hi", "at://p", "at://p"}},
         "Not sent: the service is down"},
        {ChatKind::feed("F"), act::LikePost{"at://p"}, "Not liked: the service is down"},
        {ChatKind::feed("F"), act::LikePost{"at://elsewhere"}, ""},
        {ChatKind::feed("F"), act::UnLikePost{"at://p", "at://like"}, "Not unliked: the service is down"},
        {ChatKind::feed("F"), act::BlockUser{alice}, "Not blocked: the service is down"},
        {ChatKind::feed("F"), act::BlockUser{"did:plc:nobody"}, ""},
        {ChatKind::feed("F"), act::CreateReport{Reason::Other, "cid-at://p", "at://p"},
         "Not reported: the service is down"},
        {ChatKind::feed("F"), act::FetchFeed{"F", "c1"}, "Not loaded: the service is down"},
        {ChatKind::feed("F"), act::FetchList{"F", "c1"}, ""},
        {ChatKind::chat("c"), act::NewChatReply{"c", "hi"}, "Not sent: the service is down"},
        {ChatKind::chat("c"), act::NewChatReply{"d", "hi"}, ""},
        {ChatKind::chat("c"), act::FetchChat{"c", "c1"}, "Not loaded: the service is down"},
        {ChatKind::chat("c"), act::BlockUser{alice}, "Not blocked: the service is down"},
    };
    for (const auto& c : cases) {
        const std::string trail = fmt::format("{:?}", c.action);
        Screen s(c.kind);
        if (c.kind.is_chat()) {
            s.send(client(result::NewChatMessage{direct("m1", "c", alice, "hello", "2024-05-01T10:00:00Z")}));
        } else {
            s.add({"at://p", alice, "first post", "2024-05-01T10:00:00Z"});
        }
        for (const char32_t ch : std::u32string(U"kept")) {
            s.send(
                app::Chat{s.kind, message::Editor{ui::text_editor::action::Edit{ui::text_editor::edit::Insert{ch}}}});
        }
        // Sent before the failure comes back, so the check on the editor covers the whole round
        // trip: the text must be there at the end.
        s.send(app::Chat{s.kind, message::SendMessage{"kept", std::nullopt}});
        s.send(client(result::ActionFailed{c.action, "the service is down"}));
        EXPECT_EQ(s.window.editor().text(), "kept") << trail << ": nothing typed is lost";
        // Another window's failure must leave no trace, neither on the status row nor in
        // failure().
        if (c.shown.empty()) {
            EXPECT_TRUE(s.shows("Nothing selected")) << trail;
            EXPECT_FALSE(s.window.failure()) << trail;
            continue;
        }
        EXPECT_TRUE(s.shows(c.shown)) << trail;
        EXPECT_FALSE(s.shows("Nothing selected")) << trail;
        // Hovering and scrolling leave it; the next thing the user does replaces it.
        s.send(app::Chat{s.kind, message::HoverRow{RowId{1}}});
        EXPECT_TRUE(s.shows(c.shown)) << trail;
        s.select(RowId{1});
        EXPECT_FALSE(s.shows(c.shown)) << trail;
    }
}

TEST(ChatView, RepliesStandUnderThePostsTheyAnswer) {
    Screen s(ChatKind::list("Following"));
    s.add({"at://t", alice, "root post", "2024-05-01T09:00:00Z"});
    s.add({"at://p", me, "middle reply", "2024-05-01T10:00:00Z", "at://t", "at://t"});
    s.add({"at://r", alice, "newest reply", "2024-05-01T11:00:00Z", "at://p", "at://t"});
    // The parent is alice's and is shown, yet the reply stays hidden because its own author is not
    // followed.
    s.add({"at://x", "did:plc:stranger", "stranger reply", "2024-05-01T12:00:00Z", "at://t", "at://t"});
    const auto root = s.harness.find_text("root post");
    const auto middle = s.harness.find_text("middle reply");
    const auto newest = s.harness.find_text("newest reply");
    ASSERT_TRUE(root && middle && newest);
    EXPECT_LT(root->y, middle->y);
    EXPECT_LT(middle->y, newest->y);
    // The root has two levels of replies below it, hence two marks.
    EXPECT_TRUE(s.shows(">>"));
    EXPECT_FALSE(s.shows("stranger reply"));

    // A press on a row selects it; a press beside it deselects.
    using ::testing::Contains;
    // Row 2 is the second post added. Contains is used because a click may give other messages
    // besides the selection.
    EXPECT_THAT(s.harness.click(middle->center()),
                Contains(AppMessage(app::Chat{s.kind, message::SelectRow{RowId{2}}})));
    // The window is 300 wide and the text is short, so x = 250 at the same height lands past its
    // end.
    EXPECT_THAT(s.harness.click({250, newest->center().y}),
                Contains(AppMessage(app::Chat{s.kind, message::DeselectRow{}})));
}

// Counts the node itself and its whole subtree, so a leaf gives 1.
std::size_t node_count(const ui::Node& node) {
    std::size_t n = 1;
    for (const auto& child : node.children) n += node_count(child);
    return n;
}

TEST(ChatView, ALongLogLaysOutOnlyTheRowsInView) {
    Screen s(ChatKind::list("Following"));
    for (int i = 0; i < 1000; ++i) {
        // Zero-padded and one second apart, from 09:00:00 to 09:16:39 for i = 999, so time order,
        // arrival order and i agree. Post i becomes row i + 1, which makes post999 row 1000.
        const std::string time = fmt::format("2024-05-01T{:02}:{:02}:{:02}Z", 9 + i / 3600, i / 60 % 60, i % 60);
        s.add({fmt::format("at://p{}", i), alice, fmt::format("post{}", i), time});
    }
    // A handful of rows are laid out: the window and about twenty lines.
    EXPECT_LT(node_count(s.harness.layout()), 300u);
    // The Probe is given no scrollable here, so requests to follow the bottom don't reach the
    // harness and the view is still at the top.
    EXPECT_TRUE(s.shows("post0"));
    EXPECT_FALSE(s.shows("post999"));

    // The snap to the bottom brings the newest rows, at their place.
    s.harness.operate(*ui::operation::snap_to(ui::widget::Id(s.kind.cmp_key()), {0, 1}));
    EXPECT_FALSE(s.shows("post0"));
    const auto newest = s.harness.find_text("post999");
    ASSERT_TRUE(newest);
    EXPECT_THAT(s.harness.click(newest->center()),
                ::testing::Contains(AppMessage(app::Chat{s.kind, message::SelectRow{RowId{1000}}})));
    // Checked again after the jump, since the limit has to hold at the far end as well as at the
    // start.
    EXPECT_LT(node_count(s.harness.layout()), 300u);
}

TEST(ChatView, RendersAFeedWithRepliesAndASelectedRow) {
    test_support::ScopedEnv tz("TZ", "America/New_York");
    Screen s(ChatKind::feed("Mutuals"), 2);
    // A cursor makes the "Load more." button part of the picture.
    s.send(client(result::NewListCursor{"Mutuals", "older"}));
    s.add({"at://t", alice, "Anyone up for a walk along the river this evening?", "2024-05-01T21:00:00Z"});
    s.add({"at://p", me, "Count me in, six o'clock at the bridge?", "2024-05-01T21:05:00Z", "at://t", "at://t"});
    s.add({"at://r", alice, "Perfect, see you there.", "2024-05-01T21:07:00Z", "at://p", "at://t"});
    s.add({"at://n", alice, "Also: the bakery on Elm Street reopened!", "2024-05-01T22:30:00Z"});
    // Selecting row 2 and hovering row 4 puts both highlights in one image, on different rows.
    s.select(RowId{2});
    s.send(app::Chat{s.kind, message::HoverRow{RowId{4}}});
    const QImage image = s.harness.render(ui::Color::hex(0xC0C0C0));
    // The image is written to the test's temporary directory for a person to look at; the test
    // itself checks that it was saved and how wide it is.
    const std::string path = ::testing::TempDir() + "chat_feed.png";
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
    std::printf("rendered %s\n", path.c_str());
    // 300 layout units at scale 2.
    EXPECT_EQ(image.width(), 600);
}

TEST(ChatView, RendersAConversationWithTheUserInRed) {
    test_support::ScopedEnv tz("TZ", "Asia/Kolkata");
    Screen s(ChatKind::chat("c"), 2);
    // Gives the members their names before the messages come in. The user has no display name and
    // is shown by handle, while the other party is shown as "Alice".
    s.send(client(result::ChatUpdated{{"c", {user(me, "me.test"), user(alice, "alice.test", "Alice")}, {}, 0}}));
    s.send(client(result::NewChatMessage{direct("m1", "c", alice, "are you coming tonight?", "2024-05-01T18:00:00Z")}));
    s.send(client(result::NewChatMessage{direct("m2", "c", me, "yes, at eight", "2024-05-01T18:01:00Z")}));
    s.select(RowId{2});
    const QImage image = s.harness.render(ui::Color::hex(0xC0C0C0));
    // Text bounds are in layout units, so the render scale of 2 has to be passed along. Pure red
    // and pure blue tell the two senders apart.
    EXPECT_TRUE(any_pixel(image, *s.harness.find_text("me.test: "), 2, 0xFFFF0000)) << "the user's name is red";
    EXPECT_TRUE(any_pixel(image, *s.harness.find_text("Alice: "), 2, 0xFF0000FF)) << "the other's name is blue";
    // The selected message is from 18:01 UTC; five and a half hours on is 23:31 the same day.
    EXPECT_TRUE(s.shows("May  1 at 11:31 PM")) << "a half-hour zone";
    const std::string path = ::testing::TempDir() + "chat_conversation.png";
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
    std::printf("rendered %s\n", path.c_str());
}

}  // namespace
}  // namespace quev_core::chat
