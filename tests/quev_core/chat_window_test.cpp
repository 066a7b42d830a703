/*
 * Drives a chat window through its messages and checks what comes back: the actions for the
 * service client, the attention requests and scroll snaps that Probe::run collects, and the state
 * of the log, editor and selection. A Fixture opens one window; its helpers wrap a message as
 * either a client result or a chat message addressed to that window's kind, and feed it to update.
 * Steps within a test build on earlier ones, since the window keeps its state between sends. One
 * test goes through App instead, to see how a client result reaches several windows.
 */
#include "chat_support.hpp"

#include <quev_core/app.hpp>
#include <quev_core/theme.hpp>
#include <quev_core/windows/chat.hpp>

#include <ui/widgets.hpp>

#include <gtest/gtest.h>

namespace quev_core::chat {
namespace {

using namespace chat_test;
namespace act = bluesky::action;
namespace app = quev_core::message;
namespace result = bluesky::message;

const std::string me = "did:plc:me";
const std::string alice = "did:plc:alice";

// Holds one opened window with the id it was opened under. The kind is declared before the window
// because members are built in declaration order: the window's constructor reads the member, the
// parameter having been moved from.
struct Fixture {
    explicit Fixture(ChatKind k) : kind(std::move(k)), window(kind, me, "Alice's Chat", classic_2000(), buddies()) {
        Probe::run(window.on_open(id));
    }
    static SharedBuddiesCell buddies() {
        auto cell = std::make_shared<SharedBuddies>();
        cell->buddies.insert(alice);
        return cell;
    }
    Ran send(AppMessage m) { return Probe::run(window.update(std::move(m)), {kind.cmp_key()}); }
    // Addresses the message with the window's own kind, which is what lets it through; a chat
    // message for another kind leaves the window unchanged.
    Ran chat(chat::Message m) { return send(app::Chat{kind, std::move(m)}); }
    // Files a post under this window's id, for feeds and lists alike. Rows are numbered from 1 in
    // order of arrival, which is why tests can name RowId{1} and RowId{2} directly.
    Ran add(const PostSeed& seed) { return send(client(result::NewListMessage{post(kind.id, seed)})); }

    ChatKind kind;
    ui::window::Id id = ui::window::Id::unique();
    Window window;
};

TEST(ChatWindow, WatchesWhatItShowsWhileOpen) {
    const std::vector<std::tuple<ChatKind, bluesky::Action, bluesky::Action>> cases = {
        {ChatKind::chat("c"), act::WatchChat{"c"}, act::UnWatchChat{"c"}},
        {ChatKind::feed("f"), act::WatchFeed{"f"}, act::UnWatchFeed{"f"}},
        {ChatKind::list("l"), act::WatchList{"l"}, act::UnWatchList{"l"}},
    };
    for (const auto& [kind, watch, unwatch] : cases) {
        // Built with a null buddies cell, so opening and closing have to work without one.
        Window window(kind, me, "t", classic_2000(), nullptr);
        EXPECT_EQ(Probe::run(window.on_open(ui::window::Id::unique())).actions(), std::vector{watch});
        EXPECT_EQ(Probe::run(window.on_close()).actions(), std::vector{unwatch});
        EXPECT_EQ(window.chat_kind(), kind);
    }
}

TEST(ChatWindow, ConversationFilesEachMessageOnceAndAsksForAttention) {
    Fixture f(ChatKind::chat("c"));
    // The members arrive before any message, so that a row filed later can take its author's name
    // from them.
    f.send(client(result::ChatUpdated{{"c", {user(me, "me.test"), user(alice, "alice.test", "Alice")}, {}, 0}}));

    // The echo of the user's own message: filed, followed, attention asked.
    auto ran = f.send(client(result::NewChatMessage{direct("m1", "c", me, "hi", "2024-05-01T10:00:00Z")}));
    EXPECT_EQ(f.window.log().row_count(), 1u);
    EXPECT_EQ(ran.attention, std::vector{f.id});
    EXPECT_EQ(ran.snaps.size(), 1u);
    EXPECT_FALSE(f.window.other_party()) << "the user is not the other party";

    // The same message from the poll: nothing new, no attention, still followed.
    ran = f.send(client(result::NewChatMessage{direct("m1", "c", me, "hi", "2024-05-01T10:00:00Z")}));
    EXPECT_EQ(f.window.log().row_count(), 1u);
    EXPECT_TRUE(ran.attention.empty());
    EXPECT_EQ(ran.snaps.size(), 1u);

    f.send(client(result::NewChatMessage{direct("m2", "c", alice, "yo", "2024-05-01T10:01:00Z")}));
    // Alice has been among the members since the first update, but she becomes the other party
    // only once a message from her is filed.
    EXPECT_EQ(f.window.other_party(), alice);
    // The repeated m1 used up no row id: m1 is row 1, its second copy adds nothing, and m2 is row
    // 2.
    EXPECT_EQ(f.window.log().row(RowId{2})->author_name, "Alice") << "named from the conversation's members";

    // Another conversation's message is not this window's.
    ran = f.send(client(result::NewChatMessage{direct("m3", "other", alice, "x", "2024-05-01T10:02:00Z")}));
    EXPECT_EQ(f.window.log().row_count(), 2u);
    EXPECT_TRUE(ran.attention.empty());
    EXPECT_TRUE(ran.snaps.empty());
}

TEST(ChatWindow, ConversationTitleAndReadState) {
    Fixture f(ChatKind::chat("c"));
    const bluesky::Chat unread{"c", {user(me, "me.test"), user(alice, "alice.test", "Alice")}, {}, 2};
    EXPECT_EQ(f.send(client(result::ChatUpdated{unread})).actions(),
              (std::vector<bluesky::Action>{act::MarkRead{"c", ""}}));
    EXPECT_EQ(f.window.title(), "Alice's Chat");

    // The same update is sent again after the focus is lost, so the missing MarkRead can only come
    // from the focus and not from the unread count.
    Probe::run(f.window.on_unfocus());
    EXPECT_TRUE(f.send(client(result::ChatUpdated{unread})).actions().empty()) << "read only while focused";

    f.chat(message::Editor{ui::text_editor::action::Edit{ui::text_editor::edit::Insert{'h'}}});
    EXPECT_EQ(f.chat(message::SendMessage{"h", std::nullopt}).actions(),
              (std::vector<bluesky::Action>{act::NewChatReply{"c", "h"}}));
    EXPECT_EQ(f.window.editor().text(), "h") << "kept until the service confirms";
    // No focus has been given back since on_unfocus, yet a confirmed reply still marks the
    // conversation read: that path does not depend on focus.
    EXPECT_EQ(f.send(client(result::NewChatReplySuccess{"c"})).actions(),
              (std::vector<bluesky::Action>{act::MarkRead{"c", ""}}));
    EXPECT_EQ(f.window.editor().text(), "");
}

TEST(ChatWindow, FeedSendsPostsAndRepliesToTheThreadRoot) {
    Fixture f(ChatKind::feed("F"));
    f.add({"at://t", alice, "T", "2024-05-01T09:00:00Z"});
    f.add({"at://p", alice, "P", "2024-05-01T10:00:00Z", "at://t", "at://t"});
    // The ids are taken while both rows exist; the reply's id is used again below after its row
    // has been removed.
    const RowId top = *f.window.log().find("at://t");
    const RowId reply = *f.window.log().find("at://p");

    // Nothing is typed into the editor here: the text that is sent comes from the message itself.
    const auto replied = [&](std::optional<RowId> to) { return f.chat(message::SendMessage{"text", to}).actions(); };
    EXPECT_EQ(replied(std::nullopt), (std::vector<bluesky::Action>{act::JustPost{"F", "text"}}));
    EXPECT_EQ(replied(top), (std::vector<bluesky::Action>{
                                act::Lists{"F", bluesky::lists_action::ReplyToPost{"text", "at://t", "at://t"}}}));
    EXPECT_EQ(replied(reply), (std::vector<bluesky::Action>{
                                  act::Lists{"F", bluesky::lists_action::ReplyToPost{"text", "at://p", "at://t"}}}));
    // Blocking alice drops her rows, so the saved id now points at nothing and the text goes out
    // as a plain post instead of a reply.
    f.send(client(result::UserBlocked{alice}));
    EXPECT_EQ(replied(reply), (std::vector<bluesky::Action>{act::JustPost{"F", "text"}})) << "the row is gone";
    EXPECT_EQ(f.chat(message::SendMessage{"", std::nullopt}).actions(),
              (std::vector<bluesky::Action>{act::JustPost{"F", ""}}))
        << "an empty text is sent too";
}

TEST(ChatWindow, SuccessClearsTheEditorAndTheReplyAndFetchesNewPosts) {
    // Both kinds share the id F and the same success result, so only the window's kind can decide
    // which fetch follows.
    for (const auto& [kind, fetch] :
         std::vector<std::pair<ChatKind, bluesky::Action>>{{ChatKind::feed("F"), act::FetchNewFeedMessages{"F"}},
                                                           {ChatKind::list("F"), act::FetchNewListMessages{"F"}}}) {
        Fixture f(kind);
        f.add({"at://p", alice, "P", "2024-05-01T10:00:00Z"});
        f.chat(message::SelectRow{RowId{1}});
        f.chat(message::ReplyingTo{RowId{1}});
        f.chat(message::Editor{ui::text_editor::action::Edit{ui::text_editor::edit::Insert{'x'}}});
        // A success for another id must neither fetch nor touch the reply in progress, which the
        // next check confirms.
        EXPECT_TRUE(f.send(client(result::JustPostSuccess{"other"})).actions().empty());
        EXPECT_EQ(f.window.replying_to(), RowId{1});
        EXPECT_EQ(f.send(client(result::JustPostSuccess{"F"})).actions(), std::vector{fetch});
        EXPECT_EQ(f.window.editor().text(), "");
        EXPECT_FALSE(f.window.replying_to());
    }
}

TEST(ChatWindow, SelectionMovesAndCancelsTheReply) {
    Fixture f(ChatKind::list("L"));
    f.add({"at://a", alice, "A", "2024-05-01T10:00:00Z"});
    f.add({"at://b", alice, "B", "2024-05-01T10:01:00Z"});
    f.chat(message::SelectRow{RowId{1}});
    f.chat(message::ReplyingTo{RowId{1}});
    f.chat(message::SelectRow{RowId{2}});
    EXPECT_EQ(f.window.log_view().selected(), RowId{2});
    EXPECT_FALSE(f.window.replying_to());

    f.chat(message::ReplyingTo{RowId{2}});
    f.chat(message::DeselectRow{});
    EXPECT_FALSE(f.window.log_view().selected());
    EXPECT_FALSE(f.window.replying_to());

    f.chat(message::HoverRow{RowId{1}});
    // No UnHover comes between the two, so the later row simply replaces the earlier one.
    f.chat(message::HoverRow{RowId{2}});
    EXPECT_EQ(f.window.log_view().hovered(), RowId{2});
    f.chat(message::UnHover{RowId{2}});
    EXPECT_FALSE(f.window.log_view().hovered());

    // Another window's selection is not this one's.
    f.send(app::Chat{ChatKind::feed("L"), message::SelectRow{RowId{1}}});
    // Both ids are L and only feed against list differs, so comparing ids alone would have
    // selected row 1 here.
    EXPECT_FALSE(f.window.log_view().selected());
}

TEST(ChatWindow, LikesFollowTheClientsResults) {
    Fixture f(ChatKind::feed("F"));
    f.add({"at://p", alice, "P", "2024-05-01T10:00:00Z"});
    f.send(client(result::PostLiked{"at://p", "at://like"}));
    EXPECT_EQ(f.window.log().row(RowId{1})->liked, "at://like");
    // No row has this address; the result must pass without disturbing the like on the post that
    // is shown.
    f.send(client(result::PostLiked{"at://unknown", "at://like2"}));
    f.send(client(result::PostUnLiked{"at://p"}));
    EXPECT_FALSE(f.window.log().row(RowId{1})->liked);
}

TEST(ChatWindow, NewerCopiesRefreshCountsAndTheLikeInPlace) {
    Fixture f(ChatKind::feed("F"));
    // Kept in a variable so that the same post can be changed and delivered again under the same
    // address, as a later poll would.
    auto copy = post("F", {"at://p", alice, "P", "2024-05-01T10:00:00Z"});
    copy.stats = {.likes = 0, .quotes = 0, .replies = 0, .reposts = 0};
    f.send(client(result::NewListMessage{copy}));
    // Looks the row up afresh on every call, and needs row 1 to exist and to carry stats.
    const auto likes = [&] { return f.window.log().row(RowId{1})->stats->likes; };

    // The like as the service confirmed it: the count moves with the heart.
    f.send(client(result::PostLiked{"at://p", "at://like"}));
    EXPECT_EQ(likes(), 1);
    f.send(client(result::PostLiked{"at://p", "at://like"}));
    EXPECT_EQ(likes(), 1) << "liked once";

    // A poll's copy wins, whatever the window counted.
    copy.stats = {.likes = 7, .quotes = 1, .replies = 3, .reposts = 2};
    copy.liked = "at://like";
    copy.text = "P, converted again";
    f.send(client(result::NewListMessage{copy}));
    const ChatRow& row = *f.window.log().row(RowId{1});
    EXPECT_EQ(row.stats, copy.stats);
    EXPECT_EQ(row.liked, "at://like");
    EXPECT_EQ(row.text, "P") << "a post's text does not change: its row is not filed again";
    EXPECT_EQ(f.window.log().row_count(), 1u);
    EXPECT_EQ(f.window.log().display_lines().size(), 1u);

    // Counts down from the poll's figure and not from the window's own earlier count: 7 - 1 = 6.
    f.send(client(result::PostUnLiked{"at://p"}));
    EXPECT_EQ(likes(), 6);
    EXPECT_FALSE(f.window.log().row(RowId{1})->liked);

    // The newer copy carries no like, so it clears the row's like as well as setting the count.
    // The unlike that follows finds nothing to undo and leaves 0 instead of going to -1.
    copy.liked.reset();
    copy.stats.likes = 0;
    f.send(client(result::NewListMessage{copy}));
    f.send(client(result::PostUnLiked{"at://p"}));
    EXPECT_EQ(likes(), 0) << "an unlike of a post not liked leaves the count";
}

// A window that keeps where each client result it was given lives.
class Recorder final : public quev_core::Window {
public:
    float scale_factor() const override { return 1; }
    ui::Theme theme() const override { return classic_2000(); }
    std::string title() const override { return "recorder"; }
    Task update(AppMessage m) override {
        // Keeps the address and not a copy of the result, since the test is about identity: equal
        // contents in another object would not do.
        if (const auto* c = std::get_if<app::Client>(&m.variant())) seen.push_back(c->message.get());
        return Task::none();
    }
    Element view(ui::window::Id) const override {
        return ui::Space<AppMessage>(ui::Length::fixed(1), ui::Length::fixed(1));
    }
    // Non-owning: the pointers are compared and not followed, and the sender's message keeps the
    // result alive meanwhile.
    std::vector<const bluesky::Message*> seen;
};

TEST(ChatWindow, EveryWindowIsGivenTheOneCopyOfAClientResult) {
    quev_core::App app;
    auto first = std::make_unique<Recorder>();
    auto second = std::make_unique<Recorder>();
    // Taken before the pointers are moved into the App. The windows stay where they are on the
    // heap, so the references hold for as long as the App keeps them.
    const Recorder& a = *first;
    const Recorder& b = *second;
    (void)app.open_window_adv(std::move(first), 10, 10);
    (void)app.open_window_adv(std::move(second), 10, 10);
    (void)app.open_window_adv(std::make_unique<Window>(ChatKind::feed("F"), me, "F", classic_2000(), nullptr), 10, 10);

    const AppMessage arriving =
        client(result::NewListMessage{post("F", {"at://p", alice, "P", "2024-05-01T10:00:00Z"})});
    const auto* payload = std::get<app::Client>(arriving.variant()).message.get();
    (void)app.update(arriving);
    // Comparing the whole vector also shows that the result was delivered exactly once.
    EXPECT_EQ(a.seen, std::vector{payload});
    EXPECT_EQ(b.seen, std::vector{payload});
}

TEST(ChatWindow, CursorsOfOtherWindowsAreIgnored) {
    Fixture f(ChatKind::feed("F"));
    f.send(client(result::NewListCursor{"F", "c1"}));
    f.send(client(result::NewListCursor{"G", "a"}));
    // The id matches but the result is the conversation kind of cursor, so a feed must ignore it;
    // the chat window below is tested the other way round.
    f.send(client(result::NewChatCursor{"F", "a"}));
    EXPECT_EQ(f.window.log().cursor(), "c1");

    Fixture c(ChatKind::chat("c"));
    c.send(client(result::NewChatCursor{"c", "x"}));
    c.send(client(result::NewListCursor{"c", "a"}));
    EXPECT_EQ(c.window.log().cursor(), "x");
}

TEST(ChatWindow, ScrollControlsSnapTheLog) {
    Fixture f(ChatKind::feed("F"));
    // Gives the y of the first snap, or -1 when there was none, a value outside the 0 to 1 range
    // of relative offsets, so a missing snap fails the comparison.
    const auto snapped = [&](chat::Message m) {
        const auto ran = f.chat(std::move(m));
        return ran.snaps.empty() ? -1.0f : ran.snaps.front().second.y;
    };
    // The content is 200 high in a view of 100, leaving 100 to scroll; an offset of 2 is therefore
    // 2 / 100 = 0.02.
    f.chat(message::Scrolled{ui::scrollable::Viewport(2, {0, 0, 100, 100}, {0, 0, 100, 200})});  // y = 0.02
    EXPECT_FLOAT_EQ(f.window.log_view().offset().y, 0.02f);
    EXPECT_TRUE(f.window.log_view().scrolled());
    // A step up from 0.02 would pass the top, so it stops at 0.
    EXPECT_FLOAT_EQ(snapped(message::ScrollButtonUp{}), 0.0f);
    // Starts from the reported 0.02 and not from the snap to 0 just before: 0.02 + 0.05 = 0.07.
    EXPECT_FLOAT_EQ(snapped(message::ScrollButtonDown{}), 0.07f);
    // The control's value runs opposite to the offset: 1 - 0.25 = 0.75. Below, 1 - 1.5 = -0.5 is
    // held at 0.
    EXPECT_FLOAT_EQ(snapped(message::VerticalScrolled{0.25f}), 0.75f);
    EXPECT_FLOAT_EQ(snapped(message::VerticalScrolled{1.5f}), 0.0f);
    EXPECT_FLOAT_EQ(f.window.log_view().offset().y, 0.02f) << "changes only when the scrollable reports back";
}

}  // namespace
}  // namespace quev_core::chat
