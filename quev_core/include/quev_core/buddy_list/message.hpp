#pragma once
// The Buddy List window's messages.

#include <logging/debug_form.hpp>

#include <ui/widgets/scrollable.hpp>

#include <cstddef>
#include <string>
#include <variant>

namespace quev_core::buddy_list {

namespace message {
struct ScrollButtonDown {
    bool operator==(const ScrollButtonDown&) const = default;
};
struct ScrollButtonUp {
    bool operator==(const ScrollButtonUp&) const = default;
};
struct Scrolled {
    ui::scrollable::Viewport viewport;
    bool operator==(const Scrolled&) const = default;
};
// Clears the selection; the index is not used.
struct SelectRow {
    std::size_t index;
    bool operator==(const SelectRow&) const = default;
};
struct SelectListRow {
    std::string group;
    bool operator==(const SelectListRow&) const = default;
};
struct SelectChildRow {
    std::string group;
    std::string id;
    bool operator==(const SelectChildRow&) const = default;
};
struct VerticalScrolled {
    float value;
    bool operator==(const VerticalScrolled&) const = default;
};
struct ToggleList {
    std::string group;
    bool operator==(const ToggleList&) const = default;
};

void debug_fmt(logging::debug_form::Out& out, const ScrollButtonDown&);
void debug_fmt(logging::debug_form::Out& out, const ScrollButtonUp&);
void debug_fmt(logging::debug_form::Out& out, const Scrolled& value);
void debug_fmt(logging::debug_form::Out& out, const SelectRow& value);
void debug_fmt(logging::debug_form::Out& out, const SelectListRow& value);
void debug_fmt(logging::debug_form::Out& out, const SelectChildRow& value);
void debug_fmt(logging::debug_form::Out& out, const VerticalScrolled& value);
void debug_fmt(logging::debug_form::Out& out, const ToggleList& value);
}  // namespace message

using Message =
    std::variant<message::ScrollButtonDown, message::ScrollButtonUp, message::Scrolled, message::SelectRow,
                 message::SelectListRow, message::SelectChildRow, message::VerticalScrolled, message::ToggleList>;

}  // namespace quev_core::buddy_list
