#include <quev_core/buddy_list/row.hpp>

#include <quev_core/chat/helpers.hpp>

#include <quev_win9x/colors.hpp>
#include <quev_win9x/dotted_border.hpp>
#include <quev_win9x/icons.hpp>

#include <ui/widgets.hpp>
#include <ui/widgets/keyed.hpp>

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>
#include <vector>

namespace quev_core::buddy_list {

namespace {

namespace bsky = quev_client::bluesky;
namespace am = quev_core::message;
namespace bm = buddy_list::message;
using AppMessage = quev_core::Message;

constexpr ui::Color offline_grey = ui::Color::hex(0x808080);

ui::Font regular_font() { return ui::Font::with_name("WineTahoma"); }
ui::Font bold_font() { return ui::Font::with_name("WineTahomaBold").bold(); }
// The toolkit's generic sans-serif face, slanted: buddies that are not
// online mutuals.
ui::Font italic_font() { return ui::Font{}.italic(); }

ui::Text<AppMessage> label(std::string content, ui::Font font) {
    return ui::Text<AppMessage>(std::move(content))
        .font(std::move(font))
        .size(9)
        .line_height(ui::text::LineHeight::relative(1.0f));
}

// A row of any kind: indented under the header, pressed to select,
// double-clicked to open, the selection mark around its padded text.
Element line(const std::string& id, bool selected, ui::Text<AppMessage> text, AppMessage on_press,
             AppMessage on_double_click) {
    Element padded = ui::container<AppMessage>(std::move(text)).padding({2, 2, 3, 1});
    Element area = ui::mouse_area<AppMessage>(select(selected, std::move(padded)))
                       .on_press(std::move(on_press))
                       .on_double_click(std::move(on_double_click));
    // Rows are sorted anew on every frame: a row's press state must not pass
    // to the row that takes its place.
    return ui::keyed<AppMessage>(id, ui::container<AppMessage>(std::move(area)).padding({0, 0, 0, 22}));
}

// Unicode white space (the White_Space property), by code point.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// ASCII letters lowered, white space removed, everything else kept as it is.
std::string name_key(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto b = static_cast<unsigned char>(name[i]);
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
        if (i + len > name.size()) len = 1;
        char32_t c = len == 1 ? b : b & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(name[i + k]) & 0x3F);
        if (!is_white_space(c)) {
            if (len == 1) {
                out += static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
            } else {
                out.append(name, i, len);
            }
        }
        i += len;
    }
    return out;
}

}  // namespace

bool is_online(const std::optional<Datetime>& last_active, const Datetime& now) {
    if (!last_active) return false;
    using namespace std::chrono;
    const nanoseconds since = (now.utc_seconds() - last_active->utc_seconds()) + nanoseconds(now.subsecond_nanos()) -
                              nanoseconds(last_active->subsecond_nanos());
    // Whole seconds, truncated toward zero: activity in the future counts.
    return duration_cast<seconds>(since).count() < online_seconds;
}

std::string rfc3339(const Datetime& t) {
    std::string text = t.to_string();
    if (!text.empty() && text.back() == 'Z') text.replace(text.size() - 1, 1, "+00:00");
    return text;
}

// ---- rows ----

const std::string& row::Buddy::label() const { return display_name && !display_name->empty() ? *display_name : handle; }

const std::string& Row::id() const {
    return std::visit([](const auto& r) -> const std::string& { return r.id; }, *this);
}

bool Row::selected() const {
    return std::visit([](const auto& r) { return r.selected; }, *this);
}

void Row::set_selected(bool selected) {
    std::visit([selected](auto& r) { r.selected = selected; }, *this);
}

void Row::update(const AppMessage& message) {
    auto* buddy = std::get_if<row::Buddy>(this);
    const auto* c = std::get_if<am::Client>(&message);
    if (!buddy || !c) return;
    const Datetime* seen = nullptr;
    if (const auto* m = std::get_if<bsky::message::NewChatMessage>(&*c->message)) {
        if (m->message.user_id == buddy->id) seen = &m->message.sort_at;
    } else if (const auto* p = std::get_if<bsky::message::NewListMessage>(&*c->message)) {
        if (p->message.user.id == buddy->id) seen = &p->message.created_at;
    }
    if (seen && (!buddy->last_active || *buddy->last_active < *seen)) buddy->last_active = *seen;
}

std::string Row::sort_key(const Datetime& now) const {
    if (const auto* b = std::get_if<row::Buddy>(this)) {
        if (!b->online(now)) return rfc3339(b->last_active ? b->last_active->to_utc() : Datetime{});
        return (b->mutual ? "0-" : "1-") + name_key(b->display_name ? *b->display_name : b->handle);
    }
    if (const auto* c = std::get_if<row::Chat>(this)) return rfc3339(c->time);
    return rfc3339(std::get<row::Feed>(*this).time);
}

Element Row::view(const Datetime& now) const {
    if (const auto* b = std::get_if<row::Buddy>(this)) {
        const bool online = b->online(now);
        auto text = label(b->label(), online && b->mutual ? regular_font() : italic_font())
                        .color(online ? quev_win9x::color::black : offline_grey);
        // Selected in the group where it is shown.
        AppMessage press = am::BuddyList{bm::SelectChildRow{online ? b->group : "Offline", b->id}};
        AppMessage open = action(quev_client::bluesky::action::NewChat{{b->id}});
        return line(b->id, b->selected, std::move(text), std::move(press), std::move(open));
    }
    if (const auto* c = std::get_if<row::Chat>(this)) {
        return line(c->id, c->selected, label(c->title, c->unread > 0 ? bold_font() : regular_font()), c->on_select,
                    c->on_open);
    }
    const auto& f = std::get<row::Feed>(*this);
    return line(f.id, f.selected, label(f.title, regular_font()), f.on_select, f.on_open);
}

// ---- groups ----

Group new_group(const std::string& account, const std::string& name) {
    Group g;
    g.account = account;
    g.name = name;
    g.on_select = am::BuddyList{bm::SelectListRow{name}};
    g.on_open = am::OpenChat{account, chat::ChatKind::list(name), name};
    g.on_toggle = am::BuddyList{bm::ToggleList{name}};
    return g;
}

void Group::refile(const std::string& id, const Datetime& time) {
    auto [it, inserted] = row_times.try_emplace(id, time);
    if (!inserted) {
        if (auto old = by_time.find(it->second); old != by_time.end()) old->second.erase(id);
        it->second = time;
    }
    by_time[time].insert(id);
}

Task Group::update(const AppMessage& message) {
    const auto* c = std::get_if<am::Client>(&message);
    if (!c) return Task::none();
    const bsky::Message& result = *c->message;
    Task task;

    if (const auto* m = std::get_if<bsky::message::BuddyAdded>(&result)) {
        const auto& user = m->buddy.user;
        // A buddy's row, once made, stays: a later report only refiles it.
        children.try_emplace(
            user.id, row::Buddy{user.id, user.handle, name, user.display_name, std::nullopt, m->buddy.mutual, false});
        refile(user.id, m->buddy.sort_at);
    } else if (const auto* m = std::get_if<bsky::message::ChatUpdated>(&result)) {
        const auto& chat = m->chat;
        std::string title = chat::title_for_chat(account, chat.members);
        auto it = children.find(chat.id);
        if (it == children.end()) {
            it = children
                     .emplace(chat.id, row::Chat{chat.id, title, am::BuddyList{bm::SelectChildRow{name, chat.id}},
                                                 am::OpenChat{account, chat::ChatKind::chat(chat.id), title},
                                                 chat.sort_at, chat.unread_count, false})
                     .first;
        }
        // The row keeps the time it was made with; title and count follow.
        if (auto* row = std::get_if<row::Chat>(&it->second)) {
            row->unread = chat.unread_count;
            row->title = std::move(title);
        }
        refile(chat.id, chat.sort_at);
        for (const auto& member : chat.members) member_chats[member.id].insert(chat.id);
    } else if (const auto* l = std::get_if<bsky::message::NewList>(&result)) {
        const auto& e = l->list;
        children.try_emplace(e.id,
                             row::Feed{e.id, e.title, am::BuddyList{bm::SelectChildRow{name, e.id}},
                                       am::OpenChat{account, chat::ChatKind::list(e.id), e.title}, e.sort_at, false});
        refile(e.id, e.sort_at);
    } else if (const auto* f = std::get_if<bsky::message::NewFeed>(&result)) {
        const auto& e = f->feed;
        children.try_emplace(e.id,
                             row::Feed{e.id, e.title, am::BuddyList{bm::SelectChildRow{name, e.id}},
                                       am::OpenChat{account, chat::ChatKind::feed(e.id), e.title}, e.sort_at, false});
        refile(e.id, e.sort_at);
    } else if (const auto* b = std::get_if<bsky::message::UserBlocked>(&result)) {
        // The blocked account's conversations go, rows and windows; its
        // buddy rows stay. Conversations the service still reports come
        // back with the next listing.
        if (auto it = member_chats.find(b->did); it != member_chats.end()) {
            std::vector<Task> closes;
            for (const auto& id : it->second) {
                children.erase(id);
                closes.push_back(Task::done(am::CloseChat{chat::ChatKind::chat(id)}));
            }
            task = Task::batch(std::move(closes));
        }
    } else if (const auto* m = std::get_if<bsky::message::NewChatMessage>(&result)) {
        // Only the sender's own row takes note; rows are keyed by id.
        if (auto it = children.find(m->message.user_id); it != children.end()) it->second.update(message);
    } else if (const auto* p = std::get_if<bsky::message::NewListMessage>(&result)) {
        if (auto it = children.find(p->message.user.id); it != children.end()) it->second.update(message);
    }
    return task;
}

bool Group::shows(const Row& row, const Datetime& now) const {
    const auto* buddy = std::get_if<row::Buddy>(&row);
    if (offline) return buddy && !buddy->online(now);
    return !buddy || buddy->online(now);
}

Element Group::view(const Datetime& now) const {
    std::vector<std::pair<std::string, const Row*>> shown;
    std::size_t count = 0;
    for (const auto& [id, row] : children) count += shows(row, now) ? 1 : 0;
    if (expanded) {
        shown.reserve(count);
        for_each_child([&](const Row& row) {
            if (shows(row, now)) shown.emplace_back(row.sort_key(now), &row);
        });
        if (name == "Buddies") {
            std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        } else {
            std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        }
    }

    Element chevron =
        ui::mouse_area<AppMessage>(
            ui::container<AppMessage>(
                ui::container<AppMessage>(quev_win9x::Chevron<AppMessage>(ui::Length::fixed(7), ui::Length::fixed(7),
                                                                          expanded ? quev_win9x::ArrowDirection::Down
                                                                                   : quev_win9x::ArrowDirection::Right))
                    .padding({5, 0, 0, 0})
                    .height(ui::Length::fill())
                    .align_y(ui::Alignment::Center))
                .padding({0, 3, 0, 2})
                .width(ui::Length::shrink())
                .height(ui::Length::fill()))
            .on_press(on_toggle);
    auto header_text = label(fmt::format("{} ({}/{})", name, count, children.size()), bold_font());
    Element title = ui::container<AppMessage>(
        ui::mouse_area<AppMessage>(
            select(selected, ui::container<AppMessage>(std::move(header_text)).padding({2, 2, 3, 1})))
            .on_press(on_select)
            .on_double_click(on_open));

    auto column = ui::Column<AppMessage>().push(ui::Row<AppMessage>().push(std::move(chevron)).push(std::move(title)));
    for (const auto& [key, row] : shown) column = std::move(column).push(row->view(now));
    return column;
}

Element select(bool selected, Element content) {
    if (!selected) return content;
    return quev_win9x::DottedBorder<AppMessage>(std::move(content))
        .dot_color(ui::Color::hex(0x2D08E3))
        .background(ui::Color::hex(0xFFFF00));
}

}  // namespace quev_core::buddy_list
