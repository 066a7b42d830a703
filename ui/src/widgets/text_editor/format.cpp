/*
 * Turns an editor action into a short text naming it and its payload. debug picks the wording by
 * the variant's active alternative, passing motions to motion_name and edits to edit_debug, so
 * nested values read from the outside in, as in Edit(Insert('a')). No state is kept between calls.
 */
#include <ui/widgets/text_editor/format.hpp>

#include <QString>

#include <cstdint>
#include <type_traits>

namespace ui::text_editor {

namespace {

std::string_view motion_name(Motion m) {
    // The motion's numeric value is the index, so the names must stay in the order of the
    // enumerators, and a new motion needs its name at the same place.
    static constexpr std::string_view names[] = {"Left", "Right", "Up",     "Down",     "WordLeft",      "WordRight",
                                                 "Home", "End",   "PageUp", "PageDown", "DocumentStart", "DocumentEnd"};
    return names[static_cast<std::size_t>(m)];
}

std::string edit_debug(const Edit& e) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, edit::Insert>) {
                switch (v.character) {
                    case '\'': return "Insert('\\'')";
                    case '\\': return "Insert('\\\\')";
                    case '\n': return "Insert('\\n')";
                    case '\t': return "Insert('\\t')";
                    default: break;
                }
                if (v.character < 0x20)
                    return fmt::format("Insert('\\u{{{:x}}}')", static_cast<std::uint32_t>(v.character));
                return fmt::format("Insert('{}')", QString::fromUcs4(&v.character, 1).toStdString());
            } else if constexpr (std::is_same_v<T, edit::Paste>) {
                // A null text prints like an empty one, as Paste("").
                return fmt::format("Paste({:?})", v.text ? *v.text : std::string());
            } else if constexpr (std::is_same_v<T, edit::Enter>) {
                return "Enter";
            } else if constexpr (std::is_same_v<T, edit::Backspace>) {
                return "Backspace";
            } else {
                // This branch takes whatever was not tested above, so a new kind of edit needs its
                // own test or it prints as Delete.
                return "Delete";
            }
        },
        e);
}

}  // namespace

std::string debug(const Action& a) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, action::Move>) return fmt::format("Move({})", motion_name(v.motion));
            else if constexpr (std::is_same_v<T, action::Select>)
                return fmt::format("Select({})", motion_name(v.motion));
            else if constexpr (std::is_same_v<T, action::SelectWord>) return "SelectWord";
            else if constexpr (std::is_same_v<T, action::SelectLine>) return "SelectLine";
            else if constexpr (std::is_same_v<T, action::SelectAll>) return "SelectAll";
            else if constexpr (std::is_same_v<T, action::Edit>) return fmt::format("Edit({})", edit_debug(v.edit));
            else if constexpr (std::is_same_v<T, action::Click>)
                return fmt::format("Click(Point {{ x: {}, y: {} }})", v.position.x, v.position.y);
            else if constexpr (std::is_same_v<T, action::Drag>)
                return fmt::format("Drag(Point {{ x: {}, y: {} }})", v.position.x, v.position.y);
            else return fmt::format("Scroll {{ lines: {} }}", v.lines);
        },
        a);
}

}  // namespace ui::text_editor
