#pragma once
// Key bindings of a text editor: what a key press does, as the toolkit's
// default binding or an application's own.

#include <ui/keyboard.hpp>
#include <ui/widgets/text_editor/content.hpp>
#include <ui/widgets/text_field.hpp>

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ui::text_editor {

using text_field::Status;

// A key press as a key binding sees it.
struct KeyPress {
    keyboard::Key key;
    keyboard::Key modified_key;
    keyboard::Modifiers modifiers;
    std::optional<std::string> text;
    Status status = Status::Active;
};

template <class Message>
struct Binding;

namespace binding {
struct Copy {};
struct Cut {};
struct Paste {};
struct Move {
    Motion motion = Motion::Left;
};
struct Select {
    Motion motion = Motion::Left;
};
struct SelectWord {};
struct SelectLine {};
struct SelectAll {};
struct Insert {
    char32_t character = 0;
};
struct Enter {};
struct Backspace {};
struct Delete {};
template <class Message>
struct Sequence {
    std::vector<Binding<Message>> bindings;
};
struct Unfocus {};
template <class Message>
struct Custom {
    Message message;
};

// What the default binding gives, before any message is involved.
using Default = std::variant<Copy, Cut, Paste, Move, Select, SelectWord, SelectLine, SelectAll, Insert, Enter,
                             Backspace, Delete, Unfocus>;
// The bindings of a focused editor: Enter (with or without Shift) breaks the
// line, Backspace and Delete erase, Escape unfocuses, the command modifier
// with C, X, V and A copies, cuts, pastes and selects all, typed text is
// inserted, and arrows, Home, End and the page keys move (by words or to the
// ends of the document with the command modifier; selecting with Shift).
std::optional<std::vector<Default>> default_binding(const KeyPress& key);
}  // namespace binding

template <class Message>
struct Binding {
    using Value =
        std::variant<binding::Copy, binding::Cut, binding::Paste, binding::Move, binding::Select, binding::SelectWord,
                     binding::SelectLine, binding::SelectAll, binding::Insert, binding::Enter, binding::Backspace,
                     binding::Delete, binding::Sequence<Message>, binding::Unfocus, binding::Custom<Message>>;
    Value value;

    template <class T>
        requires std::is_constructible_v<Value, T&&>
    Binding(T&& v) : value(std::forward<T>(v)) {}  // NOLINT: implicit on purpose

    // The toolkit's default binding for a key press.
    static std::optional<Binding> from_key_press(const KeyPress& key) {
        auto defaults = binding::default_binding(key);
        if (!defaults) return std::nullopt;
        std::vector<Binding> out;
        for (auto& d : *defaults) out.push_back(std::visit([](auto b) { return Binding(b); }, d));
        if (out.size() == 1) return std::move(out.front());
        return Binding(binding::Sequence<Message>{std::move(out)});
    }
};

}  // namespace ui::text_editor
