// The chat window's view: frame, title bar, the threaded log, the action bar,
// the editor and the status row.

#include <quev_core/chat/helpers.hpp>
#include <quev_core/windows/chat.hpp>

#include <quev_win9x/bordered.hpp>
#include <quev_win9x/button.hpp>
#include <quev_win9x/colors.hpp>
#include <quev_win9x/icons.hpp>
#include <quev_win9x/scrollable.hpp>
#include <quev_win9x/title_bar.hpp>
#include <quev_win9x/window_border.hpp>

#include <ui/widgets.hpp>
#include <ui/widgets/text_editor.hpp>

#include <fmt/format.h>

namespace quev_core::chat {

namespace color = quev_win9x::color;
using ui::Length;
using ui::Padding;

namespace {

const ui::Font tahoma = ui::Font::with_name("WineTahoma");

using Bordered = quev_win9x::Bordered<AppMessage>;

// Top and left [#808080, #000000], right and bottom [#FFFFFF, #C0C0C0].
Bordered sunken_well(Element content) {
    // The four lists go top, right, bottom, left. Dark edges above and to the left with light ones
    // opposite make the content look pressed in.
    return Bordered(std::move(content))
        .borders({color::shadow, color::black}, {color::white, color::face}, {color::white, color::face},
                 {color::shadow, color::black});
}

// One line per side, #808080 top and left, #FFFFFF right and bottom.
Bordered sunken_line(Element content) {
    return Bordered(std::move(content)).borders({color::shadow}, {color::white}, {color::white}, {color::shadow});
}

}  // namespace

// Builds the text editor with, during a reply, a line above it naming the author replied to.
// Typing comes back as Editor messages, and Enter as a SendMessage.
Element Window::editor_block() const {
    // The height is fixed and the editor fills what is left, so the reply line takes its space
    // from the editor and the window's layout does not move when a reply starts or ends.
    auto column = ui::Column<AppMessage>().height(Length::fixed(69));
    if (replying_to_) {
        // The row may have left the log, or its author may have no name yet; the line then reads
        // "replying to :".
        const ChatRow* target = log_.row(*replying_to_);
        const std::string name = target && target->author_name ? *target->author_name : std::string();
        column = std::move(column).push(ui::Text<AppMessage>(fmt::format("replying to {}:", name))
                                            .font(tahoma.italic())
                                            .size(9)
                                            .line_height(ui::text::LineHeight::relative(1.0f))
                                            .color(color::shadow));
    }
    // Copied into locals so that the callbacks hold their own kind and reply target and need no
    // access to the window for them.
    const ChatKind kind = kind_;
    const std::optional<RowId> reply_id = replying_to_;
    // Only a pointer to the window's own editor content is captured: the text is read when Enter
    // is pressed, not when the view is built. The window must therefore outlive this element.
    const ui::text_editor::Content* content = &editor_;
    auto editor =
        ui::TextEditor<AppMessage>(editor_)
            .font(tahoma)
            .size(9)
            .line_height(ui::text::LineHeight::relative(1.3f))
            .width(Length::fill())
            .height(Length::fill())
            .padding(0)
            .on_action([kind](ui::text_editor::Action a) { return to_chat(kind, message::Editor{std::move(a)}); })
            .key_binding(
                [kind, reply_id,
                 content](const ui::text_editor::KeyPress& key) -> std::optional<ui::text_editor::Binding<AppMessage>> {
                    // The toolkit asks for every key press, focused or not.
                    if (key.status != ui::text_editor::Status::Focused) return std::nullopt;
                    // Plain Enter sends the text together with the reply target this view was
                    // built with. Shift+Enter falls through to the toolkit's own binding, as do
                    // the other keys.
                    if (key.key.is(ui::keyboard::Named::Enter) && !key.modifiers.shift) {
                        return ui::text_editor::binding::Custom<AppMessage>{
                            to_chat(kind, message::SendMessage{content->text(), reply_id})};
                    }
                    return ui::text_editor::Binding<AppMessage>::from_key_press(key);
                })
            .style([](const ui::Theme&, ui::text_editor::Status) {
                ui::text_editor::Style s;
                s.background = color::white;
                s.placeholder = color::face;
                s.value = color::black;
                s.selection = ui::Color::hex(0xD0E9FB);
                return s;
            });
    column = std::move(column).push(ui::container<AppMessage>(std::move(editor))
                                        .width(Length::fill())
                                        .height(Length::fill())
                                        .padding({4, 4, 5, 4}));
    return ui::container<AppMessage>(sunken_well(std::move(column)).width(Length::fill()).height(Length::shrink()))
        .padding({0, 0, 7, 0});
}

// Shows the selected row's counts on the left and its date on the right. With no selection the
// left panel says so and the date stays empty.
Element Window::status_row() const {
    const ChatRow* selected = log_view_.selected_row(log_);
    std::string counts = "Nothing selected";
    std::string date;
    if (selected) {
        // A selected row whose stats are not known leaves the panel blank, which keeps it apart
        // from "Nothing selected".
        counts = selected->stats
                     ? fmt::format("Likes: {}  Replies: {}  Reposts: {}  Quotes: {}", selected->stats->likes,
                                   selected->stats->replies, selected->stats->reposts, selected->stats->quotes)
                     : std::string();
        date = local_date_text(selected->time);
    }
    // Comes after the counts because a failure replaces them, with or without a selection. The
    // date is left as it is.
    if (failure_) counts = *failure_;
    const ui::Color text_color = theme_.palette().text;
    // Builds one sunken panel. It captures the locals by reference, which holds because it is
    // called only within this function.
    auto panel = [&](std::string text, Length width) {
        auto label = ui::Text<AppMessage>(std::move(text))
                         .font(ui::Font::with_name("Microsoft Sans Serif"))
                         .size(9)
                         .line_height(ui::text::LineHeight::relative(1.3f))
                         .wrapping(ui::text::Wrapping::None)
                         .color(text_color);
        // One line: the counts are wider than a narrow window's panel, and a
        // second line would spill out of the 16-pixel panel over the frame.
        auto box = ui::container<AppMessage>(std::move(label))
                       .width(Length::shrink())
                       .height(Length::fixed(16))
                       .padding(2)
                       .align_y(ui::Alignment::Center)
                       .clip(true);
        return sunken_line(std::move(box)).width(width).height(Length::shrink());
    };
    // The date keeps 112 pixels and the counts take the rest, so a narrow window cuts the counts
    // first.
    auto row = ui::Row<AppMessage>()
                   .push(panel(std::move(counts), Length::fill()))
                   .push(panel(std::move(date), Length::fixed(112)));
    return ui::container<AppMessage>(std::move(row)).padding({0, 0, 2, 0});
}

// Puts the window together from top to bottom. Messages about the log and editor carry the chat's
// kind, while those that drag, close or resize carry the window's id.
Element Window::view(ui::window::Id id) const {
    const ChatKind kind = kind_;
    auto title = quev_win9x::title_bar<AppMessage>(title_, window_message(id, window::message::Drag{}),
                                                   window_message(id, window::message::Close{}), focused_);

    // As wide as the log, so a press beside a short row also deselects.
    Element content = ui::container<AppMessage>(log_view_.view(log_)).width(Length::fill()).padding(4);
    // Wraps the whole log, with each row's own mouse area inside it. A press on a row's text asks
    // for SelectRow, and one on the padding or beside the text asks for DeselectRow.
    auto log_area = ui::mouse_area<AppMessage>(std::move(content)).on_press(to_chat(kind, message::DeselectRow{}));
    // Scrolling makes a round trip: the bar, its two buttons and the scrolled content each send a
    // message, and the bar is drawn from the offset kept in log_view_. The id is the one that
    // LogView's maybe_scroll() and snap() address; if the two differed, their tasks would not find
    // this widget.
    auto scrollable =
        quev_win9x::Scrollable<AppMessage>(
            std::move(log_area), [kind](float v) { return to_chat(kind, message::VerticalScrolled{v}); },
            log_view_.offset().y)
            .id(ui::widget::Id(kind.cmp_key()))
            .scroll_up(to_chat(kind, message::ScrollButtonUp{}))
            .scroll_down(to_chat(kind, message::ScrollButtonDown{}))
            .width(Length::fill())
            .height(Length::fill())
            .on_scroll([kind](ui::scrollable::Viewport v) { return to_chat(kind, message::Scrolled{v}); });
    Element log_block =
        ui::container<AppMessage>(sunken_well(ui::container<AppMessage>(std::move(scrollable).element()))
                                      .width(Length::fill())
                                      .height(Length::fill()))
            .padding({7, 0, 0, 0});

    auto buttons = ui::Row<AppMessage>();
    // A chat has the single block button here; feeds and lists bring their own set of actions.
    if (kind_.is_chat()) {
        buttons = std::move(buttons).push(chat_block_button());
    } else {
        // The elements are moved out of the returned list, which lives until the loop ends.
        for (auto& e : list_actions()) buttons = std::move(buttons).push(std::move(e));
    }
    // The reverse of sunken_line, light above and to the left, so the bar looks raised. The sunken
    // line put around it next makes a groove at its edge.
    Element raised = Bordered(std::move(buttons))
                         .borders({color::white}, {color::shadow}, {color::shadow}, {color::white})
                         .width(Length::fill())
                         .height(Length::shrink());
    Element action_bar =
        ui::container<AppMessage>(sunken_line(std::move(raised)).width(Length::fill()).height(Length::shrink()));

    // Only the log block fills the height. The other parts have fixed or shrinking heights, so a
    // resize makes the log taller or shorter and leaves them as they are.
    auto column = ui::Column<AppMessage>()
                      .push(std::move(title))
                      .push(std::move(log_block))
                      .push(std::move(action_bar))
                      .push(editor_block())
                      .push(status_row());
    // The border reports only the direction of the resize; the captured id says which window it is
    // for.
    return quev_win9x::WindowBorder<AppMessage>(std::move(column)).on_resize([id](ui::window::Direction d) {
        return resize_message(id, d);
    });
}

}  // namespace quev_core::chat
