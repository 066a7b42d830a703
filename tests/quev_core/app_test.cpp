// The App's routing on the headless backend: each table runs its rows on a
// fresh App that shows the Sign On window, as after start-up.

#include "app_support.hpp"

#include <quev_core/theme.hpp>
#include <quev_core/windows/dialogs.hpp>

#include <logging/log.hpp>
#include <logging/sinks.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace app_test;
using quev_core::action;
using quev_core::client;
using quev_core::window_message;
namespace act = quev_client::bluesky::action;
using quev_core::chat::ChatKind;
using Restriction = quev_client::region_features::Restriction;

// One table entry: `name` labels failures and `run` gets an App of its own. Since `run` is a
// std::function called per row, an ASSERT that fails inside it ends that row alone and the table
// goes on with the next one.
struct Row {
    const char* name;
    std::function<void(Harness&)> run;
};

// The Harness is built inside the loop, so windows, client channel and log of one row are gone
// before the next row starts, and rows can be reordered or removed freely. The trace is set first,
// so a failure anywhere in the row carries its name.
void run_rows(const std::vector<Row>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h;
        row.run(h);
    }
}

// Casting to a reference means that a window of another kind throws std::bad_cast here, which
// fails the test at once rather than handing back a null pointer.
quev_core::sign_on::Window& sign_on_window(Harness& h, ui::window::Id id) {
    return dynamic_cast<quev_core::sign_on::Window&>(*h.app().windows().at(id));
}

// As above for the alerts and confirm windows, read-only, so that a row can check the text they
// show.
const quev_core::Dialog& dialog(Harness& h, ui::window::Id id) {
    return dynamic_cast<const quev_core::Dialog&>(*h.app().windows().at(id));
}

// The handle is built from `b.user.id`, not from `did`, because `did` has already been moved from
// at that point: "did:bob" gives the handle "did:bob.test". `account` is the owner of the list,
// which the App compares with the account signed on.
quev_client::bluesky::Buddy buddy(std::string account, std::string did, bool mutual) {
    quev_client::bluesky::Buddy b;
    b.list.account = std::move(account);
    b.list.title = "Buddies";
    b.user.id = std::move(did);
    b.user.handle = b.user.id + ".test";
    b.mutual = mutual;
    return b;
}

// An empty name leaves `display_name` unset, which makes the App fall back to the handle in
// titles: {"did:cy", ""} is shown as "did:cy.test".
quev_client::bluesky::Chat chat(std::string id, std::vector<std::pair<std::string, std::string>> members) {
    quev_client::bluesky::Chat c;
    c.id = std::move(id);
    for (auto& [did, name] : members) {
        quev_client::bluesky::User u;
        u.id = did;
        u.handle = did + ".test";
        if (!name.empty()) u.display_name = name;
        c.members.push_back(std::move(u));
    }
    return c;
}

// The account is fixed to "did:me", the same one that most rows below sign on with. `kind` carries
// the id that identifies the conversation; `title` is the bare name, before the App adds its
// suffix.
Message open_chat(ChatKind kind, std::string title) {
    return am::OpenChat{"did:me", std::move(kind), std::move(title)};
}

// Messages delivered straight to the App, grouped by what they reach: the client channel, the
// window map, the chat index or the focus.
TEST(AppRouting, MessageVariants) {
    run_rows({
        {"an Action before Ready is logged and dropped",
         [](Harness& h) {
             // The capture has to be alive before the message is delivered, as the entry is
             // written during the delivery.
             logging::ScopedCapture log;
             // No Ready has come yet, so the App has no channel to pass the Action on. It must
             // neither keep the Action for later nor open a window about it.
             h.deliver(action(act::RefreshBuddies{}));
             EXPECT_TRUE(log.sink().contains(logging::Level::Error, "quev_core::app", "uninitialized app"));
             EXPECT_EQ(h.window_count(), 1u);
         }},
        {"an Action after Ready goes to the client",
         [](Harness& h) {
             auto rx = h.ready();
             // Draining here also empties the queue of what Ready itself put there; without it the
             // next check would see two Actions instead of one.
             EXPECT_EQ(drain(rx), (std::vector<quev_client::bluesky::Action>{act::GetRegionFeatures{}}));
             h.deliver(action(act::RefreshBuddies{}));
             EXPECT_EQ(drain(rx), (std::vector<quev_client::bluesky::Action>{act::RefreshBuddies{}}));
         }},
        {"an Action on a closed channel is logged and dropped",
         [](Harness& h) {
             {
                 // The receiver dies at the end of this inner scope, which closes the channel
                 // while the App still counts as ready. The send then fails, which is a different
                 // error from having no channel at all.
                 auto rx = h.ready();
             }
             logging::ScopedCapture log;
             h.deliver(action(act::RefreshBuddies{}));
             EXPECT_TRUE(log.sink().contains(logging::Level::Error, "quev_core::app", "channel closed"));
         }},
        {"SignOn, BuddyList, Chat and NewChat reach the windows",
         [](Harness& h) {
             const auto id = h.only("Sign On");
             h.deliver(am::SignOn{quev_core::sign_on::message::ScreenNameChanged{"alice"}});
             EXPECT_EQ(sign_on_window(h, id).screen_name(), "alice");
             // With no Buddy List and no conversation open, these two messages have nothing to act
             // on; the row checks that they pass without opening a window.
             h.deliver(am::BuddyList{quev_core::buddy_list::message::ScrollButtonUp{}});
             h.deliver(am::NewChat{"did:me", "did:bob", "bob"});
             EXPECT_EQ(h.window_count(), 1u);
         }},
        {"CloseChat closes the window of that kind only",
         [](Harness& h) {
             h.deliver(open_chat(ChatKind::feed("f1"), "Cats"));
             h.deliver(open_chat(ChatKind::list("l1"), "Dogs"));
             // The kind and the id together pick the window, so the list stays open. Both the
             // window and its entry in `chat_windows()` have to go.
             h.deliver(am::CloseChat{ChatKind::feed("f1")});
             EXPECT_TRUE(h.titled("Cats Feed").empty());
             EXPECT_EQ(h.titled("Dogs List").size(), 1u);
             EXPECT_EQ(h.app().chat_windows().size(), 1u);
             // A conversation with no window is ignored: the two windows left are Sign On and
             // "Dogs List".
             h.deliver(am::CloseChat{ChatKind::chat("unknown")});
             EXPECT_EQ(h.window_count(), 2u);
         }},
        {"OpenChat titles the window by its kind",
         [](Harness& h) {
             h.deliver(open_chat(ChatKind::chat("c1"), "bob"));
             h.deliver(open_chat(ChatKind::feed("f1"), "Cats"));
             h.deliver(open_chat(ChatKind::list("l1"), "Dogs"));
             // The suffix depends on the kind: "bob" becomes "bob's Chat", "Cats" becomes "Cats
             // Feed" and "Dogs" becomes "Dogs List". All three open at the same size.
             for (const char* title : {"bob's Chat", "Cats Feed", "Dogs List"}) {
                 const auto id = h.only(title);
                 EXPECT_EQ(h.rt.title(id), title);
                 EXPECT_EQ(h.rt.record(id).settings.size, (ui::Size{300, 300}));
             }
             EXPECT_EQ(h.app().chat_windows().at(ChatKind::chat("c1")), h.only("bob's Chat"));
         }},
        {"OpenChat of an open conversation only asks for attention",
         [](Harness& h) {
             h.deliver(open_chat(ChatKind::chat("c1"), "bob"));
             const auto id = h.only("bob's Chat");
             // The key is the same c1, so the new title "bob again" is not used and no second
             // window opens. The count of 2 is Sign On plus the one conversation.
             h.deliver(open_chat(ChatKind::chat("c1"), "bob again"));
             EXPECT_EQ(h.window_count(), 2u);
             EXPECT_EQ(h.app().chat_windows().at(ChatKind::chat("c1")), id);
             // Exactly one request is expected, so opening the window the first time must not ask
             // for attention, and the second OpenChat asks once.
             EXPECT_EQ(
                 h.rt.attention_requests(id),
                 (std::vector<std::optional<ui::window::UserAttention>>{ui::window::UserAttention::Informational}));
         }},
        {"OpenConfirm opens a dialog above the others; its Confirm goes to it alone",
         [](Harness& h) {
             auto rx = h.ready();
             // Throws away the region request sent on Ready, so that the later drains show what
             // the dialog sends and nothing else.
             drain(rx);
             // The Action travels inside the message as a boxed Message and is held by the dialog
             // until it is confirmed; opening the dialog sends nothing.
             h.deliver(
                 am::OpenConfirm{"Log out?", "Log out", quev_core::Box<Message>(action(act::LogOut{})), std::nullopt});
             const auto id = h.only("Log out");
             EXPECT_EQ(h.rt.record(id).settings.size, (ui::Size{250, 89}));
             EXPECT_EQ(h.rt.level(id), ui::window::Level::AlwaysOnTop);
             // A confirmation addressed to another window must not trigger the dialog's Action. If
             // Confirm were handed to all windows, this drain would already hold a LogOut.
             h.deliver(am::Confirm{h.only("Sign On"), quev_core::Confirmation::Confirmed});
             EXPECT_TRUE(drain(rx).empty());
             // Addressed to the dialog, the same answer sends the stored Action once and closes
             // the dialog.
             h.deliver(am::Confirm{id, quev_core::Confirmation::Confirmed});
             EXPECT_EQ(drain(rx), (std::vector<quev_client::bluesky::Action>{act::LogOut{}}));
             EXPECT_TRUE(h.titled("Log out").empty());
         }},
        {"Key Tab moves the focus; Shift+Tab moves it forward too",
         [](Harness& h) {
             const auto id = h.only("Sign On");
             h.rt.type_text(id, "ab");  // the first field has the focus since Opened
             EXPECT_EQ(sign_on_window(h, id).screen_name(), "ab");
             // Shift is held, yet the focus goes from the screen name on to the password, so "cd"
             // lands there and "ab" stays as it was.
             h.rt.key_press(id, ui::keyboard::Named::Tab, {.shift = true});
             // The key press leads to further messages that move the focus. They have to be worked
             // off before the next text is typed, or it could still go to the first field.
             h.rt.run_until_idle();
             h.rt.type_text(id, "cd");
             EXPECT_EQ(sign_on_window(h, id).screen_name(), "ab");
             EXPECT_EQ(sign_on_window(h, id).password(), "cd");
             // The log keeps messages in their debug form, which shows that the key passed through
             // the App as a message of its own.
             EXPECT_NE(std::find(h.log->begin(), h.log->end(), "Key(Named(Tab))"), h.log->end());
         }},
        {"WindowEvent Focused and Unfocused reach the window",
         [](Harness& h) {
             const auto id = h.only("Sign On");
             h.rt.focus(id);
             EXPECT_TRUE(sign_on_window(h, id).focused());
             h.rt.unfocus(id);
             EXPECT_FALSE(sign_on_window(h, id).focused());
             // An event for an id that no window has, and the message None, must both leave the
             // windows as they are.
             h.deliver(am::WindowEvent{ui::window::Id::unique(), ui::window::Focused{}});
             h.deliver(Message(am::None{}));
             EXPECT_EQ(h.window_count(), 1u);
         }},
    });
}

// What the App does with results that come from the client: which windows open and close, which
// alerts appear and what is kept of the account.
TEST(AppRouting, ClientResults) {
    run_rows({
        {"Ready asks for the region features",
         [](Harness& h) {
             auto rx = h.ready();
             EXPECT_TRUE(h.app().ready());
             EXPECT_EQ(drain(rx), (std::vector<quev_client::bluesky::Action>{act::GetRegionFeatures{}}));
             auto second = h.ready();  // a later Ready replaces the sender
             h.deliver(action(act::GetChats{}));
             // Only the last entry is compared, because the second Ready may have queued requests
             // of its own before this one.
             EXPECT_EQ(drain(second).back(), quev_client::bluesky::Action(act::GetChats{}));
         }},
        {"every SignOnSuccess opens a Buddy List and closes the Sign On window",
         [](Harness& h) {
             h.sign_on("did:me");
             EXPECT_EQ(h.app().account_id(), std::optional<std::string>("did:me"));
             EXPECT_TRUE(h.titled("Sign On").empty());
             const auto list = h.only("Buddy List");
             EXPECT_EQ(h.rt.record(list).settings.size, (ui::Size{180, 450}));
             // A repeated success for the same account is not recognised as a duplicate: a second
             // Buddy List opens beside the first.
             h.sign_on("did:me");
             EXPECT_EQ(h.titled("Buddy List").size(), 2u);
         }},
        {"SignOnFailure is a warning and an alert above the Sign On window, which keeps what was typed",
         [](Harness& h) {
             // The id is kept to show later that this very window survived the failure, and not a
             // new one with the same title.
             const auto id = h.only("Sign On");
             h.deliver(am::SignOn{quev_core::sign_on::message::ScreenNameChanged{"alice"}});
             logging::ScopedCapture log;
             h.result(bm::SignOnFailure{"Invalid identifier or password"});
             EXPECT_TRUE(log.sink().contains(logging::Level::Warn, "quev_core::app",
                                             "failure! \"Invalid identifier or password\""));
             EXPECT_EQ(h.only("Sign On"), id);
             EXPECT_EQ(sign_on_window(h, id).screen_name(), "alice");
             const auto alert = h.only("Alert: Sign On");
             // The App wraps the client's reason in a sentence and adds the full stop, so the
             // reason itself must come without one.
             EXPECT_EQ(dialog(h, alert).text(), "Could not sign on: Invalid identifier or password.");
             EXPECT_EQ(h.rt.record(alert).settings.size, (ui::Size{213, 89}));
             EXPECT_EQ(h.rt.level(alert), ui::window::Level::AlwaysOnTop);
             // A second failure replaces the first alert; it does not pile up.
             h.result(bm::SignOnFailure{"the service could not be reached"});
             const auto second = h.only("Alert: Sign On");
             // The replacement is a new window with a new id, not the old one with its text
             // changed. An id remembered from the first alert is stale from here on.
             EXPECT_NE(second, alert);
             EXPECT_EQ(dialog(h, second).text(), "Could not sign on: the service could not be reached.");
             // Closed with OK, the user types on and signs on.
             h.deliver(window_message(second, wm::Close{}));
             EXPECT_TRUE(h.titled("Alert: Sign On").empty());
             h.deliver(am::SignOn{quev_core::sign_on::message::ScreenNameChanged{"alice.test"}});
             EXPECT_EQ(sign_on_window(h, id).screen_name(), "alice.test");
         }},
        {"a SignOnSuccess closes the alert of an earlier failed attempt",
         [](Harness& h) {
             h.result(bm::SignOnFailure{"Invalid identifier or password"});
             // Makes sure there is an alert to close; without it the check for none after the
             // sign-on could pass for the wrong reason.
             ASSERT_EQ(h.titled("Alert: Sign On").size(), 1u);
             h.sign_on("did:me");
             EXPECT_TRUE(h.titled("Alert: Sign On").empty());
             EXPECT_TRUE(h.titled("Sign On").empty());
             EXPECT_EQ(h.titled("Buddy List").size(), 1u);
         }},
        {"a conversation that could not be opened is an alert; other failures go to the windows only",
         [](Harness& h) {
             h.sign_on("did:me");
             // ActionFailed carries the Action that failed, and the App chooses by its type: a
             // failed NewChat raises an alert since there is no conversation window that could
             // show the reason.
             h.result(bm::ActionFailed{act::NewChat{{"did:plc:bob"}}, "the service could not be reached"});
             const auto alert = h.only("Alert: Chat");
             EXPECT_EQ(dialog(h, alert).text(), "Could not open the conversation: the service could not be reached.");
             EXPECT_TRUE(h.app().chat_windows().empty());
             // Neither of these failures adds a window.
             h.result(bm::ActionFailed{act::LikePost{"at://did:plc:bob/app.bsky.feed.post/1"}, "Not Found"});
             h.result(bm::ActionFailed{act::JustPost{"Mutuals", "hi"}, "Not Found"});
             EXPECT_EQ(h.window_count(), 2u);  // the Buddy List and the one alert
             // The failures still went through the App as messages. The prefix is enough, so the
             // row does not depend on how the payload is printed.
             EXPECT_NE(std::find_if(h.log->begin(), h.log->end(),
                                    [](const std::string& m) { return m.starts_with("Client(ActionFailed"); }),
                       h.log->end());
         }},
        {"LoggedOut with three windows opens a new Sign On and closes them",
         [](Harness& h) {
             h.sign_on("did:me");
             h.deliver(open_chat(ChatKind::chat("c1"), "bob"));
             h.deliver(open_chat(ChatKind::feed("f1"), "Cats"));
             // Three, not four: Buddy List, chat and feed. The Sign On window was closed by the
             // successful sign-on.
             ASSERT_EQ(h.window_count(), 3u);
             // Closing the last window ends the program, so the new Sign On has to be in place
             // before the three others go. `exited()` below would be true if the order were turned
             // round.
             h.result(bm::LoggedOut{});
             EXPECT_FALSE(h.rt.exited());
             ASSERT_EQ(h.window_count(), 1u);
             EXPECT_EQ(h.titled("Sign On").size(), 1u);
             // The App's own map and the window system must agree; a window left in just one of
             // them would show up in this pair of checks.
             EXPECT_EQ(h.rt.windows().size(), 1u);
             EXPECT_TRUE(h.app().chat_windows().empty());
             // The account id outlives the logout and is replaced by the next sign-on, so it does
             // not tell whether someone is signed on now.
             EXPECT_EQ(h.app().account_id(), std::optional<std::string>("did:me"));
         }},
        {"NewChat opens the conversation titled by the other members",
         [](Harness& h) {
             h.sign_on("did:me");
             // The title leaves out the account signed on and joins the rest with a comma: "Bob"
             // by display name and "did:cy.test" by handle, followed by "'s Chat".
             h.result(bm::NewChat{chat("c1", {{"did:me", "Me"}, {"did:bob", "Bob"}, {"did:cy", ""}})});
             EXPECT_EQ(h.titled("Bob,did:cy.test's Chat").size(), 1u);
             EXPECT_EQ(h.app().chat_windows().count(ChatKind::chat("c1")), 1u);
         }},
        {"NewChat before any sign-on is logged and dropped",
         [](Harness& h) {
             logging::ScopedCapture log;
             // With no account known the App cannot tell which member is the user, so it logs an
             // error and opens nothing.
             h.result(bm::NewChat{chat("c1", {{"did:bob", "Bob"}})});
             EXPECT_TRUE(log.sink().contains(logging::Level::Error, "quev_core::app", "uninitialized app"));
             EXPECT_EQ(h.window_count(), 1u);
         }},
        {"Restricted closes chat windows of all three kinds, then refuses only conversations",
         [](Harness& h) {
             h.sign_on("did:me");
             h.deliver(open_chat(ChatKind::chat("c1"), "bob"));
             h.deliver(open_chat(ChatKind::feed("f1"), "Cats"));
             h.deliver(open_chat(ChatKind::list("l1"), "Dogs"));
             // The change to Restricted closes what is open regardless of kind, feeds and lists
             // included, and shows one alert. The Buddy List stays.
             h.result(bm::RegionFeatures{Restriction::Restricted});
             EXPECT_TRUE(h.app().restricted());
             EXPECT_TRUE(h.app().chat_windows().empty());
             EXPECT_EQ(h.titled("Alert: Restricted").size(), 1u);
             EXPECT_EQ(h.window_count(), 2u);  // the Buddy List and the alert
             // Both ways into a conversation are refused: OpenChat and a NewChat result. Each
             // refusal adds an alert, so 1 + 2 gives the 3 below; unlike the sign-on alerts, these
             // do not replace each other.
             h.deliver(open_chat(ChatKind::chat("c1"), "bob"));
             h.result(bm::NewChat{chat("c2", {{"did:me", "Me"}, {"did:bob", "Bob"}})});
             EXPECT_TRUE(h.titled("bob's Chat").empty());
             EXPECT_EQ(h.titled("Alert: Restricted").size(), 3u);
             // Feeds and lists were closed by the change itself but can be opened again
             // afterwards; the restriction goes on for conversations alone.
             h.deliver(open_chat(ChatKind::feed("f1"), "Cats"));
             h.deliver(open_chat(ChatKind::list("l1"), "Dogs"));
             EXPECT_EQ(h.titled("Cats Feed").size(), 1u);
             EXPECT_EQ(h.titled("Dogs List").size(), 1u);
             const auto alert = h.titled("Alert: Restricted").front();
             EXPECT_EQ(h.rt.record(alert).settings.size, (ui::Size{213, 89}));
         }},
        {"Blocked leaves exactly its alert; closing it ends the program",
         [](Harness& h) {
             h.sign_on("did:me");
             h.deliver(open_chat(ChatKind::chat("c1"), "bob"));
             // Everything closes, the Buddy List too. The alert has to exist before the last of
             // the others goes, because an App without windows exits and the user would never see
             // it.
             h.result(bm::RegionFeatures{Restriction::Blocked});
             ASSERT_EQ(h.window_count(), 1u);
             const auto alert = h.only("Alert: Blocked");
             EXPECT_EQ(h.rt.windows(), std::vector<ui::window::Id>{alert});
             EXPECT_FALSE(h.rt.exited());
             // Clicking OK runs the normal path of closing a window, and as this was the last one
             // the program ends. ASSERT is used because a button that was not found would make the
             // rest of the row meaningless.
             ASSERT_TRUE(h.rt.click_text(alert, "OK"));
             h.rt.run_until_idle();
             EXPECT_TRUE(h.rt.exited());
         }},
        {"RegionFeatures None changes nothing",
         [](Harness& h) {
             h.result(bm::RegionFeatures{Restriction::None});
             EXPECT_FALSE(h.app().restricted());
             EXPECT_EQ(h.window_count(), 1u);
         }},
        {"BuddyAdded and UserBlocked keep the shared buddies; a mutual blocked stays mutual",
         [](Harness& h) {
             h.sign_on("did:me");
             // A mutual is entered in both sets, a one-sided buddy in `buddies` alone.
             h.result(bm::BuddyAdded{buddy("did:me", "did:bob", true)});
             h.result(bm::BuddyAdded{buddy("did:me", "did:cy", false)});
             EXPECT_EQ(h.app().buddies()->buddies, (std::unordered_set<std::string>{"did:bob", "did:cy"}));
             EXPECT_EQ(h.app().buddies()->mutuals, (std::unordered_set<std::string>{"did:bob"}));
             // Blocking takes the account out of `buddies` but leaves `mutuals` alone. Code that
             // reads `mutuals` must therefore not assume that it is a subset of `buddies`.
             h.result(bm::UserBlocked{"did:bob"});
             EXPECT_EQ(h.app().buddies()->buddies, (std::unordered_set<std::string>{"did:cy"}));
             EXPECT_EQ(h.app().buddies()->mutuals, (std::unordered_set<std::string>{"did:bob"}));
         }},
        {"results of an earlier account stay out of the next one",
         [](Harness& h) {
             h.sign_on("did:old");
             h.result(bm::BuddyAdded{buddy("did:old", "did:bob", true)});
             h.result(bm::LoggedOut{});
             h.sign_on("did:new");
             // The shared sets start empty for the new account; did:bob belonged to the old one.
             EXPECT_TRUE(h.app().buddies()->buddies.empty());
             h.result(bm::BuddyAdded{buddy("did:old", "did:cy", true)});  // late
             // This chat does not list did:new among its members, so it cannot belong to the
             // account signed on now and opens no window. The late buddy above is told apart by
             // the account of its list.
             h.result(bm::NewChat{chat("c9", {{"did:old", "Old"}, {"did:dan", "Dan"}})});
             EXPECT_TRUE(h.app().buddies()->buddies.empty());
             EXPECT_TRUE(h.app().chat_windows().empty());
             // A result for the current account is still taken, so the filter drops by account and
             // not everything after a logout.
             h.result(bm::BuddyAdded{buddy("did:new", "did:eve", false)});
             EXPECT_EQ(h.app().buddies()->buddies, (std::unordered_set<std::string>{"did:eve"}));
         }},
    });
}

// Messages tied to one window id, sent either by the App's own controls or by the window system.
TEST(AppRouting, WindowMessages) {
    run_rows({
        {"Close closes that window; closing the last one exits",
         [](Harness& h) {
             const auto id = h.only("Sign On");
             // This is the App's own Close message; the next row comes in through the window
             // system instead. Both have to end the program when no window is left.
             h.deliver(window_message(id, wm::Close{}));
             EXPECT_EQ(h.window_count(), 0u);
             EXPECT_TRUE(h.rt.exited());
         }},
        {"the system's close request of the only window ends the program",
         [](Harness& h) {
             h.rt.request_close(h.only("Sign On"));
             h.rt.run_until_idle();
             EXPECT_TRUE(h.rt.exited());
         }},
        {"Closed of a chat window keeps the chat index in step",
         [](Harness& h) {
             h.deliver(open_chat(ChatKind::list("l1"), "Dogs"));
             // The window goes away from outside, so the App has to drop its index entry on
             // hearing of it. A stale entry would make a later OpenChat of l1 ask for attention on
             // a window that is gone.
             h.rt.request_close(h.only("Dogs List"));
             h.rt.run_until_idle();
             EXPECT_TRUE(h.app().chat_windows().empty());
             EXPECT_EQ(h.window_count(), 1u);
             EXPECT_FALSE(h.rt.exited());
         }},
        {"Drag and DragResize reach the window system for that window",
         [](Harness& h) {
             const auto id = h.only("Sign On");
             // Both calls are recorded under the id they were sent for, once each, with the
             // direction unchanged.
             h.deliver(window_message(id, wm::Drag{}));
             h.deliver(window_message(id, wm::DragResize{ui::window::Direction::West}));
             EXPECT_EQ(h.rt.record(id).drags, 1);
             EXPECT_EQ(h.rt.record(id).drag_resizes, std::vector<ui::window::Direction>{ui::window::Direction::West});
         }},
        {"a press on the left edge resizes from the west",
         [](Harness& h) {
             const auto id = h.only("Sign On");
             // The window is 210 by 335, so x = 1 is on the left edge and y = 150 is well away
             // from both corners. Nearer to the top or bottom the press could count as a corner.
             h.rt.move_cursor(id, {1, 150});
             h.rt.press(id);
             h.rt.release(id);
             h.rt.run_until_idle();
             EXPECT_EQ(h.rt.record(id).drag_resizes, std::vector<ui::window::Direction>{ui::window::Direction::West});
         }},
        {"Opened and the announcements go to the window; unknown ids do nothing",
         [](Harness& h) {
             const auto id = h.only("Sign On");
             // Each announcement goes once to the real window and once to an id that nothing has,
             // to show that a late message for a closed window is harmless.
             for (auto m :
                  std::vector<quev_core::window::Message>{wm::Focused{}, wm::Unfocused{}, wm::ScaleChanged{"2"},
                                                          wm::ScaleInputChanged{"2"}, wm::TitleChanged{"x"}}) {
                 h.deliver(window_message(id, m));
                 h.deliver(window_message(ui::window::Id::unique(), m));
             }
             h.deliver(window_message(ui::window::Id::unique(), wm::Opened{}));
             // Close is sent to an unknown id only; sent to the Sign On window it would end the
             // program and the count below would be 0.
             h.deliver(window_message(ui::window::Id::unique(), wm::Close{}));
             EXPECT_EQ(h.window_count(), 1u);
         }},
    });
}

// Uses a bare App without Harness or runtime, because the point is what the App knows before its
// task has run.
TEST(AppWindows, RegisteredBeforeTheyExistAndAnsweredFor) {
    quev_core::App app;
    // The task is returned but not started here. The window is already in the map, so title and
    // theme can be answered as soon as the window system asks for them while it is opening.
    auto [id, task] = app.open_window_adv(quev_core::new_sign_on_window(), 210, 335);
    EXPECT_EQ(app.windows().count(id), 1u);
    EXPECT_EQ(app.title(id), "Sign On");
    // Unknown ids get an empty title and the default theme instead of an exception, as a question
    // may come for a window that was just closed.
    EXPECT_EQ(app.title(ui::window::Id::unique()), "");
    EXPECT_EQ(app.theme(ui::window::Id::unique()).name(), "classic-2000");
    EXPECT_EQ(quev_core::resize_message(id, ui::window::Direction::West),
              window_message(id, wm::DragResize{ui::window::Direction::West}));
    // The opening itself is still to be done by the task; a caller that drops it has a registered
    // window that never appears.
    EXPECT_FALSE(task.is_none());
}

// The settings are read back from the runtime's record, so they are what the App really passed on
// when it opened the window.
TEST(AppWindows, EveryWindowGetsTheEmbeddedIconAndItsSizeAsMinimum) {
    Harness h;
    const auto& settings = h.rt.record(h.only("Sign On")).settings;
    // Has to be an ASSERT, since the next lines dereference the icon.
    ASSERT_TRUE(settings.icon.has_value());
    EXPECT_EQ(settings.icon->width(), 96u);
    EXPECT_EQ(settings.icon->height(), 96u);
    // The minimum equals the size the window opens with, so the user can enlarge it but not shrink
    // it below its layout. With the system's decorations off, moving and resizing depend on the
    // App's own Drag and DragResize messages.
    EXPECT_EQ(settings.min_size, (ui::Size{210, 335}));
    EXPECT_FALSE(settings.decorations);
    EXPECT_TRUE(settings.resizable);
}

}  // namespace
