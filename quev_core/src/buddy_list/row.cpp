/*
 * Answers for one row of any kind: its id, mark, sort key, look and drawn line. Group files rows
 * by sort_key and puts look into the row's key as its revision, while view makes the element.
 * Between them, sort_key and look must cover whatever can change in view, or a changed row keeps
 * its old key.
 */
#include <quev_core/buddy_list/row.hpp>

#include "look.hpp"
#include "names.hpp"

#include <quev_core/buddy_list/select.hpp>
#include <quev_core/buddy_list/text.hpp>

#include <quev_win9x/colors.hpp>

#include <ui/widgets.hpp>

#include <functional>
#include <utility>

namespace quev_core::buddy_list {

namespace {

constexpr ui::Color offline_grey = ui::Color::hex(0x808080);

// A row of any kind: indented under the header, pressed to select,
// double-clicked to open, the selection mark around its padded text.
Element line(bool selected, ui::Text<AppMessage> text, AppMessage on_press, AppMessage on_double_click) {
    Element padded = ui::container<AppMessage>(std::move(text)).padding({2, 2, 3, 1});
    Element area = ui::mouse_area<AppMessage>(select(selected, std::move(padded)))
                       .on_press(std::move(on_press))
                       .on_double_click(std::move(on_double_click));
    // The indent lies outside the mouse area, so a press there does not select the row.
    return ui::container<AppMessage>(std::move(area)).padding({0, 0, 0, 22});
}

}  // namespace

const std::string& row::Buddy::label() const { return display_name && !display_name->empty() ? *display_name : handle; }

// The lambda names its reference return type; without it the visit would yield a copy, and the
// returned reference would dangle.
const std::string& Row::id() const {
    return std::visit([](const auto& r) -> const std::string& { return r.id; }, *this);
}

bool Row::selected() const {
    return std::visit([](const auto& r) { return r.selected; }, *this);
}

void Row::set_selected(bool selected) {
    std::visit([selected](auto& r) { r.selected = selected; }, *this);
}

bool Row::update(const AppMessage& message) {
    auto* buddy = std::get_if<row::Buddy>(this);
    const auto* c = std::get_if<am::Client>(&message);
    if (!buddy || !c) return false;
    const Datetime* seen = nullptr;
    if (const auto* m = std::get_if<bsky::message::NewChatMessage>(&*c->message)) {
        if (m->message.user_id == buddy->id) seen = &m->message.sort_at;
    } else if (const auto* p = std::get_if<bsky::message::NewListMessage>(&*c->message)) {
        if (p->message.user.id == buddy->id) seen = &p->message.created_at;
    }
    // Only a strictly later time counts: with 12:05 recorded, a message from 12:03 or 12:05
    // returns false, and Group does not refile the row.
    if (!seen || (buddy->last_active && !(*buddy->last_active < *seen))) return false;
    buddy->last_active = *seen;
    return true;
}

// An online mutual named "Bob Smith" gets "0-bobsmith", a non-mutual "1-bobsmith". An offline
// buddy sorts by last activity, in UTC so that the texts compare by time; one never active gets
// the default Datetime.
std::string Row::sort_key(const Datetime& now) const {
    if (const auto* b = std::get_if<row::Buddy>(this)) {
        if (!b->online(now)) return rfc3339(b->last_active ? b->last_active->to_utc() : Datetime{});
        return (b->mutual ? "0-" : "1-") + name_key(b->display_name ? *b->display_name : b->handle);
    }
    if (const auto* c = std::get_if<row::Chat>(this)) return rfc3339(c->time);
    return rfc3339(std::get<row::Feed>(*this).time);
}

std::uint64_t Row::look() const {
    const std::uint64_t mark = selected() ? 1 : 0;
    if (const auto* c = std::get_if<row::Chat>(this)) {
        // Bit 0 is the selection, bit 1 any unread, the rest the title's hash. A count going from
        // 1 to 2 leaves the value alone, as view only asks whether there are any.
        return mark | (c->unread > 0 ? 2 : 0) | (std::hash<std::string>{}(c->title) << 2);
    }
    return mark;
}

Element Row::view(const Datetime& now) const {
    if (const auto* b = std::get_if<row::Buddy>(this)) {
        const bool online = b->online(now);
        auto text = look::label(b->label(), online && b->mutual ? look::regular_font() : look::italic_font())
                        .color(online ? quev_win9x::color::black : offline_grey);
        // Selected in the group where it is shown.
        AppMessage press = am::BuddyList{bm::SelectChildRow{online ? b->group : "Offline", b->id}};
        AppMessage open = action(quev_client::bluesky::action::NewChat{{b->id}});
        return line(b->selected, std::move(text), std::move(press), std::move(open));
    }
    if (const auto* c = std::get_if<row::Chat>(this)) {
        return line(c->selected, look::label(c->title, c->unread > 0 ? look::bold_font() : look::regular_font()),
                    c->on_select, c->on_open);
    }
    // A further kind of row would make std::get throw here and in sort_key, so it needs a branch
    // of its own above.
    const auto& f = std::get<row::Feed>(*this);
    return line(f.selected, look::label(f.title, look::regular_font()), f.on_select, f.on_open);
}

}  // namespace quev_core::buddy_list
