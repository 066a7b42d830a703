/*
 * Gathers what the Buddy List can report into one variant, which reaches `List::update` wrapped as
 * `BuddyList(..)`. Groups and rows are named by their own strings, not by pointers, so a message
 * stays usable if the list changes before it is handled. The scroll types are the very ones the
 * chat windows use; only the wrapping message tells them apart.
 */
#pragma once
// The Buddy List window's messages.

#include <quev_core/scroll_message.hpp>

#include <logging/debug_form.hpp>

#include <cstddef>
#include <string>
#include <variant>

namespace quev_core::buddy_list {

namespace message {
using scroll_message::ScrollButtonDown;
using scroll_message::ScrollButtonUp;
using scroll_message::Scrolled;
// Clears the selection; the index is not used.
struct SelectRow {
    // Still compared: `SelectRow{1}` and `SelectRow{2}` are unequal though both clear the
    // selection.
    std::size_t index;
    bool operator==(const SelectRow&) const = default;
};
struct SelectListRow {
    std::string group;
    bool operator==(const SelectListRow&) const = default;
};
// The same id under two groups makes two unequal messages.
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
