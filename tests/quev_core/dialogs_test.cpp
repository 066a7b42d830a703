// Alert and confirm dialogs inside the App on the headless backend.

#include "app_support.hpp"

#include <gtest/gtest.h>

namespace {

using namespace app_test;
namespace act = quev_client::bluesky::action;
using Actions = std::vector<quev_client::bluesky::Action>;

// Without on_cancel the cancel box stays empty, so the dialog's Cancel button closes the window
// and sends nothing.
Message ask(std::string title, quev_client::bluesky::Action on_confirm,
            std::optional<quev_client::bluesky::Action> on_cancel = std::nullopt) {
    std::optional<quev_core::Box<Message>> cancel;
    if (on_cancel) cancel = quev_core::Box<Message>(quev_core::action(std::move(*on_cancel)));
    return am::OpenConfirm{"Are you sure?", std::move(title),
                           quev_core::Box<Message>(quev_core::action(std::move(on_confirm))), std::move(cancel)};
}

// The close box sits at the right end of the title bar.
ui::Point close_box(Runtime& rt, ui::window::Id id) {
    // Measured from the right edge because the box moves with the dialog's width: a window 213
    // wide gives the point (199, 13).
    const ui::Size size = rt.size(id);
    return {size.width - 4 - 2 - 8, 4 + 2 + 7};
}

TEST(Dialogs, TwoConfirmWindowsAnswerEachForItself) {
    Harness h;
    auto rx = h.ready();
    // Throws away what the App sent on its own at start, so that later drains hold only the
    // dialogs' answers.
    drain(rx);
    h.deliver(ask("First", act::GetChats{}));
    h.deliver(ask("Second", act::GetLists{}, act::GetLabelers{}));
    const auto first = h.only("First"), second = h.only("Second");
    EXPECT_EQ(h.rt.level(first), ui::window::Level::AlwaysOnTop);
    EXPECT_EQ(h.rt.level(second), ui::window::Level::AlwaysOnTop);

    // The dialog opened last is answered first, while the other is still open. An answer that went
    // to the wrong dialog would show up as GetChats or close the wrong window.
    ASSERT_TRUE(h.rt.click_text(second, "OK"));
    h.rt.run_until_idle();
    EXPECT_EQ(drain(rx), (Actions{act::GetLists{}}));
    EXPECT_FALSE(h.rt.is_open(second));
    EXPECT_TRUE(h.rt.is_open(first));
    // The answer reached the App before the dialog's close request.
    const auto answer = std::find(h.log->begin(), h.log->end(), "Action(GetLists)");
    const auto close = std::find(h.log->begin(), h.log->end(), fmt::format("Window({}, Close)", second));
    // Both iterators point into the same log, so less means earlier. An answer that was never
    // logged gives end() and fails here too.
    EXPECT_LT(answer, close);

    ASSERT_TRUE(h.rt.click_text(first, "Cancel"));  // no on_cancel: it only closes
    h.rt.run_until_idle();
    EXPECT_TRUE(drain(rx).empty());
    EXPECT_FALSE(h.rt.is_open(first));
}

TEST(Dialogs, CancelSendsItsMessageAndTheCloseBoxSendsNone) {
    Harness h;
    auto rx = h.ready();
    drain(rx);
    h.deliver(ask("Block", act::GetChats{}, act::GetLabelers{}));
    ASSERT_TRUE(h.rt.click_text(h.only("Block"), "Cancel"));
    h.rt.run_until_idle();
    EXPECT_EQ(drain(rx), (Actions{act::GetLabelers{}}));

    // The same pair of actions, now left by the close box. As on_cancel is set, the empty drain
    // shows that closing is not taken for Cancel.
    h.deliver(ask("Report", act::GetChats{}, act::GetLabelers{}));
    const auto id = h.only("Report");
    h.rt.click(id, close_box(h.rt, id));
    h.rt.run_until_idle();
    EXPECT_FALSE(h.rt.is_open(id));
    EXPECT_TRUE(drain(rx).empty());
}

TEST(Dialogs, AlertWrapsLongTextInsideItsWidthAndOkClosesAfterADragOff) {
    Harness h;
    h.result(bm::RegionFeatures{quev_client::region_features::Restriction::Restricted});
    const auto id = h.only("Alert: Restricted");
    EXPECT_EQ(h.rt.level(id), ui::window::Level::AlwaysOnTop);
    EXPECT_EQ(h.rt.size(id), (ui::Size{213, 89}));
    const auto text = h.rt.find_text(
        id, "Bluesky thinks your country or region has a law preventing you from using certain features.");
    ASSERT_TRUE(text.has_value());
    // The text has to end at x = 204 or before, which keeps it clear of the right border of the
    // 213 wide window.
    EXPECT_LE(text->x + text->width, 213 - 4 - 5);
    EXPECT_GT(text->height, 9 * 1.3f);  // wrapped: two lines or more at size 9

    const auto ok = h.rt.find_text(id, "OK");
    ASSERT_TRUE(ok.has_value());
    // The cursor has to be over OK before the press, since press and release carry no position of
    // their own. The release then happens at (20, 30), and the dialog still has to close.
    h.rt.move_cursor(id, ok->center());
    h.rt.press(id);
    h.rt.move_cursor(id, {20, 30});  // dragged off the button
    h.rt.release(id);
    h.rt.run_until_idle();
    EXPECT_FALSE(h.rt.is_open(id));
    EXPECT_EQ(h.window_count(), 1u);
}

}  // namespace
