// The alert and confirm dialogs: the same frame, title bar, text and a row of
// buttons at the bottom.

#include <quev_core/windows/dialogs.hpp>

#include <quev_win9x/button.hpp>
#include <quev_win9x/title_bar.hpp>
#include <quev_win9x/window_border.hpp>

#include <ui/widgets.hpp>

namespace quev_core {

namespace {

namespace am = quev_core::message;
using ui::Length;
using ui::Padding;

// The dialogs do not track focus: their title bar always looks focused.
Element dialog(ui::window::Id id, const std::string& title, const std::string& text, float text_size, Element buttons) {
    // Wraps at words, so a long message grows downward instead of running past the frame.
    auto body = ui::Text<AppMessage>(text)
                    .font(ui::Font::with_name("Microsoft Sans Serif"))
                    .size(text_size)
                    .line_height(ui::text::LineHeight::relative(1.3f))
                    .wrapping(ui::text::Wrapping::Word);
    // The filling space between the text and the buttons takes up the spare height and holds the
    // buttons at the bottom. The title bar's close button sends Close straight to the window, just
    // as the alert's OK does.
    return quev_win9x::WindowBorder<AppMessage>(
               ui::Column<AppMessage>()
                   .push(quev_win9x::title_bar<AppMessage>(title, window_message(id, window::message::Drag{}),
                                                           window_message(id, window::message::Close{}), true))
                   .push(ui::container<AppMessage>(std::move(body))
                             .width(Length::shrink())
                             .height(Length::shrink())
                             .padding(Padding{5, 5, 4, 5}))
                   .push(ui::Space<AppMessage>::vertical(Length::fill()))
                   .push(std::move(buttons)))
        .width(Length::fill())
        .height(Length::fill())
        .padding(4)
        .on_resize([id](ui::window::Direction d) { return resize_message(id, d); });
}

}  // namespace

Dialog::Dialog(ui::Theme theme, std::string title, std::string text)
    : theme_(std::move(theme)), text_(std::move(text)), title_(std::move(title)) {}

// Keeps the window's id, which confirm::Window::update needs to recognise its own answers; until
// this has run it ignores them. The returned task keeps the dialog above other windows.
Task Dialog::on_open(ui::window::Id id) {
    id_ = id;
    return ui::window::set_level<AppMessage>(id, ui::window::Level::AlwaysOnTop);
}

namespace alert {

Window::Window(ui::Theme theme, std::string title, std::string text)
    : Dialog(std::move(theme), std::move(title), std::move(text)) {}

// An alert has nothing to decide: its OK button sends the window's Close message itself, so no
// message needs handling here.
Task Window::update(AppMessage) { return Task::none(); }

// Equal filling spaces on both sides keep the single button in the middle at any width.
Element Window::view(ui::window::Id id) const {
    Element buttons =
        ui::Row<AppMessage>()
            .width(Length::fill())
            .padding(Padding{0, 0, 4, 0})
            .push(ui::Space<AppMessage>::horizontal(Length::fill()))
            .push(quev_win9x::text_button<AppMessage>("OK").on_release(window_message(id, window::message::Close{})))
            .push(ui::Space<AppMessage>::horizontal(Length::fill()));
    return dialog(id, title_, text_, 9, std::move(buttons));
}

}  // namespace alert

namespace confirm {

// on_cancel may be empty, in which case Cancel just closes the dialog.
Window::Window(ui::Theme theme, std::string title, std::string text, AppMessage on_confirm,
               std::optional<AppMessage> on_cancel)
    : Dialog(std::move(theme), std::move(title), std::move(text)),
      on_confirm_(std::move(on_confirm)),
      on_cancel_(std::move(on_cancel)) {}

// The chosen message reaches the App before the dialog's close request.
Task Window::update(AppMessage message) {
    const auto* answer = std::get_if<am::Confirm>(&message.variant());
    // Confirm messages name the dialog they belong to. Comparing the id keeps an answer given in
    // one open dialog from setting off the action of another.
    if (answer == nullptr || !id_ || answer->id != *id_) return Task::none();
    Task close = Task::done(window_message(*id_, window::message::Close{}));
    // then() puts the close after the message. The stored message is copied, not moved, so the
    // dialog still holds it.
    if (answer->confirmation == Confirmation::Confirmed) return Task::done(on_confirm_).then(std::move(close));
    if (on_cancel_) return Task::done(*on_cancel_).then(std::move(close));
    return close;
}

// The buttons send an answer that comes back through update(), which closes the dialog. The title
// bar's close button skips that step, so update() sends neither on_confirm nor on_cancel for it.
Element Window::view(ui::window::Id id) const {
    Element buttons =
        ui::Row<AppMessage>()
            .width(Length::fill())
            .padding(Padding{0, 4, 4, 0})
            .push(ui::Space<AppMessage>::horizontal(Length::fill()))
            .push(quev_win9x::text_button<AppMessage>("OK").on_release(am::Confirm{id, Confirmation::Confirmed}))
            .push(ui::Space<AppMessage>::horizontal(Length::fixed(6)))
            .push(quev_win9x::text_button<AppMessage>("Cancel").on_release(am::Confirm{id, Confirmation::Cancelled}));
    // The only filling space is to the left of the buttons, which pushes both to the right. The
    // text is larger than an alert's, 11 against 9.
    return dialog(id, title_, text_, 11, std::move(buttons));
}

}  // namespace confirm

}  // namespace quev_core
