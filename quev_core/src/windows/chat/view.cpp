// The chat window's view: frame, title bar, the threaded log, the action bar,
// the editor and the status row.

#include <quev_core/chat/helpers.hpp>
#include <quev_core/windows/chat.hpp>

#include <quev_win9x/bordered.hpp>
#include <quev_win9x/button.hpp>
#include <quev_win9x/colors.hpp>
#include <quev_win9x/dotted_border.hpp>
#include <quev_win9x/icons.hpp>
#include <quev_win9x/scrollable.hpp>
#include <quev_win9x/title_bar.hpp>
#include <quev_win9x/window_border.hpp>

#include <ui/widgets.hpp>
#include <ui/widgets/rich_text.hpp>
#include <ui/widgets/text_editor.hpp>

#include <fmt/format.h>

namespace quev_core::chat {

namespace act = quev_client::bluesky::action;
namespace app = quev_core::message;
namespace color = quev_win9x::color;
using ui::Length;
using ui::Padding;

namespace {

const ui::Font tahoma = ui::Font::with_name("WineTahoma");

using Bordered = quev_win9x::Bordered<AppMessage>;

// Top and left [#808080, #000000], right and bottom [#FFFFFF, #C0C0C0].
Bordered sunken_well(Element content) {
    return Bordered(std::move(content))
        .borders({color::shadow, color::black}, {color::white, color::face}, {color::white, color::face},
                 {color::shadow, color::black});
}

// One line per side, #808080 top and left, #FFFFFF right and bottom.
Bordered sunken_line(Element content) {
    return Bordered(std::move(content)).borders({color::shadow}, {color::white}, {color::white}, {color::shadow});
}

AppMessage to_chat(const ChatKind& kind, Message m) { return app::Chat{kind, std::move(m)}; }

quev_client::bluesky::Action fetch_older(const ChatKind& kind, const std::string& cursor) {
    switch (kind.tag) {
        case ChatKind::Tag::Chat: return act::FetchChat{kind.id, cursor};
        case ChatKind::Tag::Feed: return act::FetchFeed{kind.id, cursor};
        case ChatKind::Tag::List: return act::FetchList{kind.id, cursor};
    }
    return act::FetchChat{kind.id, cursor};
}

// One row at quoting level `level`: the ">" marks, then the author and the text.
Element row_element(const ChatKind& kind, const ChatRow& row, std::size_t level) {
    auto marks =
        ui::Text<AppMessage>(std::string(level, '>')).size(9).line_height(ui::text::LineHeight::relative(1.3f));

    using Span = ui::LinkSpan<Link>;
    std::vector<Span> spans(2);
    spans[0].text = fmt::format("{}: ", row.author_name.value_or(row.user_id));
    spans[0].font = tahoma;
    spans[0].size = 9;
    spans[0].color = row.user_id == row.account ? ui::Color::hex(0xFF0000) : ui::Color::hex(0x0000FF);
    spans[1].text = row.text;
    spans[1].size = 9;
    auto text =
        ui::RichText<AppMessage, Link>(std::move(spans)).size(9).line_height(ui::text::LineHeight::relative(1.0f));
    Element body = ui::container<AppMessage>(std::move(text));
    if (row.hovered || row.selected) {
        body = quev_win9x::DottedBorder<AppMessage>(std::move(body))
                   .dot_color(row.selected ? ui::Color::hex(0x2D08E3) : color::face);
    }
    auto area = ui::mouse_area<AppMessage>(std::move(body))
                    .on_press(to_chat(kind, message::SelectRow{row.row_id}))
                    .on_enter(to_chat(kind, message::HoverRow{row.row_id}))
                    .on_exit(to_chat(kind, message::UnHover{row.row_id}));
    return ui::Row<AppMessage>().push(std::move(marks)).push(std::move(area));
}

}  // namespace

namespace {
// The key of the "Load more." line: no row's number reaches it.
constexpr ui::lazy::RowKey load_more_key{~std::uint64_t{0}, 0};
constexpr unsigned level_bits = 8;
}  // namespace

Element Log::line(const ui::lazy::RowKey& key) const {
    if (key == load_more_key) {
        std::vector<ui::LinkSpan<Link>> spans(1);
        spans[0].text = "Load more.";
        spans[0].font = tahoma;
        spans[0].size = 9;
        spans[0].color = ui::Color::hex(0x0000FF);
        spans[0].underline = true;
        if (cursor_) spans[0].link = Link{fetch_older(kind_, *cursor_)};
        auto link = ui::RichText<AppMessage, Link>(std::move(spans))
                        .line_height(ui::text::LineHeight::relative(1.3f))
                        .align_x(ui::Alignment::Center)
                        .on_link_click([](Link l) { return action(std::move(l.action)); });
        return ui::container<AppMessage>(std::move(link)).width(Length::fill()).align_x(ui::Alignment::Center);
    }
    const ChatRow* r = row(RowId{static_cast<std::uint32_t>(key.id >> level_bits)});
    if (!r) return ui::Space<AppMessage>(Length::fixed(0), Length::fixed(0));
    return row_element(kind_, *r, static_cast<std::size_t>(key.id & ((1u << level_bits) - 1)));
}

Element Log::view() const {
    static const ui::lazy::Keys::Chunk load_more =
        std::make_shared<const std::vector<ui::lazy::RowKey>>(1, load_more_key);
    ui::lazy::Keys keys = lines(cursor_ ? load_more : nullptr);
    if (!handle_.log) handle_.log = std::make_shared<const Log*>(this);
    std::weak_ptr<const Log*> log = handle_.log;
    auto column = ui::LazyColumn<AppMessage>(std::move(keys), [log](const ui::lazy::RowKey& key) -> Element {
        if (const auto held = log.lock()) return (*held)->line(key);
        return ui::Space<AppMessage>(Length::fixed(0), Length::fixed(0));
    });
    // As a column holding a filling line fills.
    if (cursor_) column = std::move(column).width(Length::fill());
    return column;
}

Element Window::editor_block() const {
    auto column = ui::Column<AppMessage>().height(Length::fixed(69));
    if (replying_to_) {
        const ChatRow* target = log_.row(*replying_to_);
        const std::string name = target && target->author_name ? *target->author_name : std::string();
        column = std::move(column).push(ui::Text<AppMessage>(fmt::format("replying to {}:", name))
                                            .font(tahoma.italic())
                                            .size(9)
                                            .line_height(ui::text::LineHeight::relative(1.0f))
                                            .color(color::shadow));
    }
    const ChatKind kind = kind_;
    const std::optional<RowId> reply_id = replying_to_;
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

Element Window::status_row() const {
    const ChatRow* selected = log_.selected_row();
    std::string counts = "Nothing selected";
    std::string date;
    if (selected) {
        counts = selected->stats
                     ? fmt::format("Likes: {}  Replies: {}  Reposts: {}  Quotes: {}", selected->stats->likes,
                                   selected->stats->replies, selected->stats->reposts, selected->stats->quotes)
                     : std::string();
        date = local_date_text(selected->time);
    }
    const ui::Color text_color = theme_.palette().text;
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
    auto row = ui::Row<AppMessage>()
                   .push(panel(std::move(counts), Length::fill()))
                   .push(panel(std::move(date), Length::fixed(112)));
    return ui::container<AppMessage>(std::move(row)).padding({0, 0, 2, 0});
}

Element Window::view(ui::window::Id id) const {
    const ChatKind kind = kind_;
    auto title = quev_win9x::title_bar<AppMessage>(title_, window_message(id, window::message::Drag{}),
                                                   window_message(id, window::message::Close{}), focused_);

    // As wide as the log, so a press beside a short row also deselects.
    Element content = ui::container<AppMessage>(log_.view()).width(Length::fill()).padding(4);
    auto log_area = ui::mouse_area<AppMessage>(std::move(content)).on_press(to_chat(kind, message::DeselectRow{}));
    auto scrollable =
        quev_win9x::Scrollable<AppMessage>(
            std::move(log_area), [kind](float v) { return to_chat(kind, message::VerticalScrolled{v}); },
            log_.offset().y)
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
    if (kind_.is_chat()) {
        buttons = std::move(buttons).push(chat_block_button());
    } else {
        for (auto& e : list_actions()) buttons = std::move(buttons).push(std::move(e));
    }
    Element raised = Bordered(std::move(buttons))
                         .borders({color::white}, {color::shadow}, {color::shadow}, {color::white})
                         .width(Length::fill())
                         .height(Length::shrink());
    Element action_bar =
        ui::container<AppMessage>(sunken_line(std::move(raised)).width(Length::fill()).height(Length::shrink()));

    auto column = ui::Column<AppMessage>()
                      .push(std::move(title))
                      .push(std::move(log_block))
                      .push(std::move(action_bar))
                      .push(editor_block())
                      .push(status_row());
    return quev_win9x::WindowBorder<AppMessage>(std::move(column)).on_resize([id](ui::window::Direction d) {
        return resize_message(id, d);
    });
}

}  // namespace quev_core::chat
