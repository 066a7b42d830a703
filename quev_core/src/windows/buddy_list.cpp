/*
 * Runs the buddy list window: it requests the account's data on opening, handles scrolling itself
 * and leaves the rest to list_. Arrow presses and the scroll bar become snap tasks, and update
 * changes offset_ only when a Scrolled message reports the viewport. view draws the window from
 * list_, offset_, title_ and focused_ without changing them.
 */
#include <quev_core/windows/buddy_list.hpp>

#include <quev_win9x/bordered.hpp>
#include <quev_win9x/button.hpp>
#include <quev_win9x/icons.hpp>
#include <quev_win9x/scrollable.hpp>
#include <quev_win9x/tab_view.hpp>
#include <quev_win9x/title_bar.hpp>
#include <quev_win9x/window_border.hpp>

#include <ui/widgets.hpp>

#include <algorithm>
#include <limits>
#include <utility>

namespace quev_core::buddy_list {

namespace {

namespace am = quev_core::message;
namespace bm = buddy_list::message;
namespace action_ = quev_client::bluesky::action;
namespace win9x = quev_win9x;

// How far one press of a scroll arrow moves, of the whole range.
constexpr float arrow_step = 0.05f;

// The scrollable in view and the task in snap must share this id, or the snap would miss its
// target.
const ui::widget::Id scroll_id{"buddy-list"};

// Keeps y between 0, the top, and 1, the bottom: an arrow press at 0.98 asks for 1.03 and gets 1.
// x passes through as it is.
Task snap(float x, float y) { return ui::widget::snap_to<AppMessage>(scroll_id, {x, std::clamp(y, 0.0f, 1.0f)}); }

// update looks for this same wrapper to tell the window's own messages from others.
AppMessage buddy_list_message(Message m) { return am::BuddyList{std::move(m)}; }

// Releasing the button does not log out at once. The LogOut action travels inside OpenConfirm as
// the message for a confirmed dialog, and none is given for cancelling.
Element logout_button() {
    AppMessage confirm =
        am::OpenConfirm{"Log out?", "Log out?", Box<AppMessage>(action(action_::LogOut{})), std::nullopt};
    auto icon = ui::Canvas<AppMessage>(win9x::Icon(win9x::icon::EXIT_TO_APP, win9x::color::black, false))
                    .width(ui::Length::fixed(10))
                    .height(ui::Length::fixed(10));
    // No lines of its own: flat until hovered or pressed.
    return win9x::Button<AppMessage>(std::move(icon))
        .borders(win9x::Borders{})
        .padding({3, 4, 4, 3})
        .on_release(std::move(confirm));
}

}  // namespace

// Delegates with the real clock; the constructor below takes the clock from its caller.
Window::Window(ui::Theme theme, std::string title, std::string account)
    : Window(std::move(theme), std::move(title), std::move(account), &Datetime::now) {}

Window::Window(ui::Theme theme, std::string title, std::string account, Now now)
    : FocusTrackingWindow(true),
      theme_(std::move(theme)),
      title_(std::move(title)),
      list_(std::move(account), std::move(now)) {}

// The replies come back as Client messages, which update hands to list_.
Task Window::on_open(ui::window::Id) {
    // The client runs each action as a task of its own: results come in any order.
    return Task::done(action(action_::GetLabelers{}))
        .then(Task::done(action(action_::RefreshBuddies{})))
        .then(Task::done(action(action_::GetChats{})))
        .then(Task::done(action(action_::GetFeeds{false})))
        .then(Task::done(action(action_::GetLists{})));
}

// Scroll messages end here. Any other BuddyList message goes to list_ with its wrapper still on,
// since list_.update takes the whole AppMessage. Messages that are neither BuddyList nor Client
// are dropped.
Task Window::update(AppMessage message) {
    if (const auto* b = std::get_if<am::BuddyList>(&message)) {
        const Message& m = b->message;
        // Steps from the last reported offset: 0.40 becomes 0.45 for down and 0.35 for up. offset_
        // itself is left alone until Scrolled arrives.
        if (std::holds_alternative<bm::ScrollButtonDown>(m)) return snap(offset_.x, offset_.y + arrow_step);
        if (std::holds_alternative<bm::ScrollButtonUp>(m)) return snap(offset_.x, offset_.y - arrow_step);
        if (const auto* s = std::get_if<bm::Scrolled>(&m)) {
            offset_ = s->viewport.relative_offset();
            return Task::none();
        }
        // The bar's value is 1 at the top.
        if (const auto* v = std::get_if<bm::VerticalScrolled>(&m)) return snap(offset_.x, 1.0f - v->value);
        return list_.update(message);
    }
    if (std::holds_alternative<am::Client>(message)) return list_.update(message);
    return Task::none();
}

// Built from the inside out: rows, press area, scroller, sunken frame, tab, then the title bar and
// bottom bar around them. Each step moves the element before it, which must not be used again
// afterwards. The largest size_t serves as a row index beyond the end of the list.
Element Window::view(ui::window::Id id) const {
    // Only the lines in view are built.
    Element groups = list_.view(list_.now());
    // A press that no row takes clears the selection.
    Element content = ui::mouse_area<AppMessage>(std::move(groups))
                          .on_press(buddy_list_message(bm::SelectRow{std::numeric_limits<std::size_t>::max()}));

    // offset_.y tells the bar where to stand. Its callback reports a value counted from the
    // bottom, which update turns over: 0.75 becomes an offset of 0.25.
    Element scrolled =
        win9x::Scrollable<AppMessage>(
            std::move(content), [](float v) { return buddy_list_message(bm::VerticalScrolled{v}); }, offset_.y)
            .id(scroll_id)
            .width(ui::Length::fill())
            .height(ui::Length::fill())
            .scroll_up(buddy_list_message(bm::ScrollButtonUp{}))
            .scroll_down(buddy_list_message(bm::ScrollButtonDown{}))
            .on_scroll([](ui::scrollable::Viewport v) { return buddy_list_message(bm::Scrolled{v}); });
    // A two-line sunken frame.
    Element framed =
        win9x::Bordered<AppMessage>(std::move(scrolled))
            .borders({win9x::color::shadow, win9x::color::black}, {win9x::color::white, win9x::color::face},
                     {win9x::color::white, win9x::color::face}, {win9x::color::shadow, win9x::color::black})
            .width(ui::Length::fill())
            .height(ui::Length::fill());

    auto tab_label = ui::container<AppMessage>(ui::Text<AppMessage>("Online")
                                                   .font(ui::Font::with_name("WineTahomaBold").bold())
                                                   .size(9)
                                                   .line_height(ui::text::LineHeight::relative(1.0f)))
                         .padding({5, 6, 5, 7});
    Element tabs = ui::container<AppMessage>(win9x::TabView<AppMessage>()
                                                 .push(std::move(tab_label), std::move(framed))
                                                 .width(ui::Length::fill())
                                                 .height(ui::Length::fill()))
                       .padding({7, 3, 3, 3});

    // The horizontal space takes the spare width and so pushes the log-out button to the right.
    Element bottom =
        win9x::Bordered<AppMessage>(
            ui::Row<AppMessage>().push(ui::Space<AppMessage>::horizontal()).push(logout_button()))
            .borders({win9x::color::white}, {win9x::color::shadow}, {win9x::color::shadow}, {win9x::color::white})
            .width(ui::Length::fill())
            .height(ui::Length::shrink());

    auto column = ui::Column<AppMessage>()
                      .push(win9x::title_bar(title_, window_message(id, window::message::Drag{}),
                                             window_message(id, window::message::Close{}), focused_))
                      .push(std::move(tabs))
                      .push(std::move(bottom));
    // id is captured by value because the handler runs after view has returned.
    return win9x::WindowBorder<AppMessage>(std::move(column)).on_resize([id](ui::window::Direction d) {
        return resize_message(id, d);
    });
}

}  // namespace quev_core::buddy_list
