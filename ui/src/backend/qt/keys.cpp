/*
 * Turns Qt key events into the toolkit's own pressed and released events. The text the event typed
 * is extracted first, because working out the key may need it: keys with a name are looked up in a
 * table, and others become a character taken from Qt's key code or from that text. Location and
 * modifiers are then read from the event's modifier flags. Only a press carries the text along.
 */
#include "keys.hpp"

#include <optional>

namespace ui::qt {

namespace {

using keyboard::Named;

std::optional<Named> named(int k) {
    switch (k) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return Named::Enter;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return Named::Tab;  // Shift+Tab is Tab with Shift held
        case Qt::Key_Space: return Named::Space;
        case Qt::Key_Escape: return Named::Escape;
        case Qt::Key_Backspace: return Named::Backspace;
        case Qt::Key_Delete: return Named::Delete;
        case Qt::Key_Insert: return Named::Insert;
        case Qt::Key_Up: return Named::ArrowUp;
        case Qt::Key_Down: return Named::ArrowDown;
        case Qt::Key_Left: return Named::ArrowLeft;
        case Qt::Key_Right: return Named::ArrowRight;
        case Qt::Key_Home: return Named::Home;
        case Qt::Key_End: return Named::End;
        case Qt::Key_PageUp: return Named::PageUp;
        case Qt::Key_PageDown: return Named::PageDown;
        case Qt::Key_Shift: return Named::Shift;
        case Qt::Key_Control: return Named::Control;
        case Qt::Key_Alt:
        case Qt::Key_AltGr: return Named::Alt;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R: return Named::Super;
        case Qt::Key_CapsLock: return Named::CapsLock;
        case Qt::Key_Menu: return Named::ContextMenu;
        case Qt::Key_Copy: return Named::Copy;
        case Qt::Key_Cut: return Named::Cut;
        case Qt::Key_Paste: return Named::Paste;
        case Qt::Key_Undo: return Named::Undo;
        case Qt::Key_Redo: return Named::Redo;
        default: break;
    }
    // Relies on F1 to F12 being consecutive in both enums: Key_F5 is 4 past Key_F1 and so becomes
    // the value 4 past Named::F1. Higher function keys have no name here.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return static_cast<Named>(static_cast<int>(Named::F1) + (k - Qt::Key_F1));
    return std::nullopt;
}

// Typed text, without control characters (Ctrl+C types "\x03").
std::optional<std::string> typed(const QKeyEvent& e) {
    const QString t = e.text();
    if (t.isEmpty()) return std::nullopt;
    for (QChar c : t) {
        // A single control character discards the whole text. For Ctrl+C the key then comes from
        // the key code, as "c".
        if (c.category() == QChar::Other_Control) return std::nullopt;
    }
    return t.toStdString();
}

// The key as it is without modifiers, and as the modifiers make it: Shift+A gives "a" and "A".
struct Keys {
    keyboard::Key key;
    keyboard::Key modified;
};

Keys keys(const QKeyEvent& e, const std::optional<std::string>& text) {
    // Names come first, so the space bar is Named::Space in both fields although it also types a
    // character.
    if (auto n = named(e.key())) return {*n, *n};
    // Qt reports letters as their capital; the unmodified key is the small one.
    const int k = e.key();
    std::optional<std::string> base;
    // Unicode ends just below 0x110000, while Qt numbers its non-character keys from 0x01000000
    // up. The check keeps those, F13 for one, from being taken for characters.
    if (k > 0 && k < 0x110000 && k != Qt::Key_unknown) {
        const char32_t code = static_cast<char32_t>(k);
        base = QString::fromUcs4(&code, 1).toLower().toStdString();
    }
    // With no usable key code the typed text stands in for the key, and with no text either the
    // key is left empty.
    keyboard::Key key = base ? keyboard::Key(*base) : (text ? keyboard::Key(*text) : keyboard::Key());
    keyboard::Key modified = text ? keyboard::Key(*text) : key;
    return {key, modified};
}

keyboard::Location location(const QKeyEvent& e) {
    // This is what tells the keypad's Enter from Return, as both map to Named::Enter.
    return e.modifiers().testFlag(Qt::KeypadModifier) ? keyboard::Location::Numpad : keyboard::Location::Standard;
}

}  // namespace

keyboard::Modifiers modifiers(Qt::KeyboardModifiers m) {
    // Filled by position, so the order here must follow the fields of keyboard::Modifiers.
    return {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier),
            m.testFlag(Qt::MetaModifier)};
}

// Covers the codes that named() maps to Shift, Control, Alt or Super; Caps Lock is not among them.
bool is_modifier_key(int k) {
    return k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_AltGr || k == Qt::Key_Meta ||
           k == Qt::Key_Super_L || k == Qt::Key_Super_R;
}

keyboard::KeyPressed key_pressed(const QKeyEvent& e) {
    auto text = typed(e);
    auto [key, modified] = keys(e, text);
    // The text can be moved only now, since keys() had to read it first.
    return {std::move(key), std::move(modified), location(e), modifiers(e.modifiers()), std::move(text)};
}

keyboard::KeyReleased key_released(const QKeyEvent& e) {
    auto [key, modified] = keys(e, typed(e));
    return {std::move(key), std::move(modified), location(e), modifiers(e.modifiers())};
}

}  // namespace ui::qt
