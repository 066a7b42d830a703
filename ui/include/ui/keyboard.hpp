#pragma once
// Keyboard input: logical keys (named or the character they produce), their
// location, and the modifiers held.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace ui::keyboard {

enum class Named : std::uint8_t {
    Enter,
    Tab,
    Space,
    Escape,
    Backspace,
    Delete,
    Insert,
    ArrowUp,
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    Home,
    End,
    PageUp,
    PageDown,
    Shift,
    Control,
    Alt,
    Super,
    CapsLock,
    ContextMenu,
    Copy,
    Cut,
    Paste,
    Undo,
    Redo,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

// A key as the layout maps it: a named key, the character(s) it types (for
// example "a", "A" with Shift, "é"), or nothing we know.
struct Key {
    struct Unidentified {
        friend constexpr bool operator==(Unidentified, Unidentified) = default;
    };
    std::variant<Unidentified, Named, std::string> value;

    Key() = default;
    Key(Named n) : value(n) {}                       // NOLINT: implicit on purpose
    Key(std::string ch) : value(std::move(ch)) {}    // NOLINT: implicit on purpose
    Key(const char* ch) : value(std::string(ch)) {}  // NOLINT: implicit on purpose

    std::optional<Named> named() const {
        if (auto* n = std::get_if<Named>(&value)) return *n;
        return std::nullopt;
    }
    const std::string* character() const { return std::get_if<std::string>(&value); }
    bool is(Named n) const { return named() == n; }
    friend bool operator==(const Key&, const Key&) = default;
};

enum class Location : std::uint8_t { Standard, Left, Right, Numpad };

struct Modifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool logo = false;

    // The platform's command modifier: Control here, the logo key on macOS.
    constexpr bool command() const {
#ifdef __APPLE__
        return logo;
#else
        return control;
#endif
    }
    constexpr bool none() const { return !shift && !control && !alt && !logo; }
    friend constexpr bool operator==(Modifiers, Modifiers) = default;
};

}  // namespace ui::keyboard
