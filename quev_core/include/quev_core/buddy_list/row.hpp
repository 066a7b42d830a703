#pragma once
// One line of the Buddy List: a followed account, a conversation, or a feed
// or list.

#include <quev_core/buddy_list/time.hpp>
#include <quev_core/message.hpp>

#include <ui/task.hpp>
#include <ui/widget.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace quev_core::buddy_list {

using Task = ui::Task<quev_core::Message>;
using Element = ui::Element<quev_core::Message>;

namespace row {

struct Buddy {
    std::string id;  // the account's DID
    std::string handle;
    std::string group;  // the group holding this row
    std::optional<std::string> display_name;
    std::optional<Datetime> last_active;
    bool mutual = false;
    bool selected = false;

    bool online(const Datetime& now) const { return is_online(last_active, now); }
    // The name shown: the display name unless absent or empty, else the handle.
    const std::string& label() const;
};

struct Chat {
    std::string id;  // the conversation id
    std::string title;
    quev_core::Message on_select;
    quev_core::Message on_open;
    Datetime time;  // when the row was made: the conversation's time then
    std::uint64_t unread = 0;
    bool selected = false;
};

// A feed or a list.
struct Feed {
    std::string id;
    std::string title;
    quev_core::Message on_select;
    quev_core::Message on_open;
    Datetime time;
    bool selected = false;
};

}  // namespace row

struct Row : std::variant<row::Buddy, row::Chat, row::Feed> {
    using variant::variant;

    const std::string& id() const;
    bool selected() const;
    void set_selected(bool selected);

    // Applies a client result to the row: a buddy takes the time of its
    // account's newest message or post. Whether the row changed.
    bool update(const quev_core::Message& message);

    // Online buddies by "0-" (mutual) or "1-" and the lowered name without
    // white space; offline buddies by last activity; conversations, feeds
    // and lists by time. Compared as bytes.
    std::string sort_key(const Datetime& now) const;

    // Changes whenever the row's line would look different, in the group
    // that shows it: its selection mark, a conversation's title and weight.
    std::uint64_t look() const;

    Element view(const Datetime& now) const;
};

}  // namespace quev_core::buddy_list
