/*
 * Turns geometry, colours, keys, modifiers and events into readable debug text of the form Type {
 * field: value }. An event is dispatched by its type to one overload, which builds the outer text
 * and fills in the parts through the smaller helpers. Those helpers set the shared conventions:
 * floats keep a fraction, strings are quoted, and optional values read Some(...) or None.
 */
#include <ui/format.hpp>

#include <array>
#include <cmath>
#include <string_view>

namespace ui {

namespace {

// Floats always show a fraction (1.0, 0.5), as derived debug forms do.
std::string num(float v) {
    // The default format would print 2 as "2", so whole values are given one decimal and become
    // "2.0". Infinities and NaN fail the first test and use the default format.
    if (std::isfinite(v) && v == std::trunc(v)) return fmt::format("{:.1f}", v);
    return fmt::format("{}", v);
}

// The enumerator's value is the index, so this table has to keep the enum's order: value 0 is
// "Enter" and 10 is "ArrowRight". Values past the end give "Unknown".
std::string_view name(keyboard::Named n) {
    static constexpr std::array<std::string_view, 38> names = {
        "Enter",       "Tab",  "Space", "Escape", "Backspace", "Delete", "Insert",  "ArrowUp", "ArrowDown", "ArrowLeft",
        "ArrowRight",  "Home", "End",   "PageUp", "PageDown",  "Shift",  "Control", "Alt",     "Super",     "CapsLock",
        "ContextMenu", "Copy", "Cut",   "Paste",  "Undo",      "Redo",   "F1",      "F2",      "F3",        "F4",
        "F5",          "F6",   "F7",    "F8",     "F9",        "F10",    "F11",     "F12"};
    const auto i = static_cast<std::size_t>(n);
    return i < names.size() ? names[i] : "Unknown";
}

std::string_view name(mouse::Button b) {
    // Also indexed by value, but without a fallback: a new button needs its name here, at the same
    // position as in the enum.
    static constexpr std::array<std::string_view, 6> names = {"Left", "Right", "Middle", "Back", "Forward", "Other"};
    return names[static_cast<std::size_t>(b)];
}

std::string_view name(keyboard::Location l) {
    // Same rule as for the buttons: one name for each enumerator, in the enum's order.
    static constexpr std::array<std::string_view, 4> names = {"Standard", "Left", "Right", "Numpad"};
    return names[static_cast<std::size_t>(l)];
}

std::string optional_text(const std::optional<std::string>& t) {
    // The ? format adds quotes and escapes, so a line break shows as \n and an empty text,
    // Some(""), can be told from None.
    return t ? fmt::format("Some({:?})", *t) : std::string("None");
}

// Visitor for the event variant. std::visit needs a match for every alternative, so an event type
// that no overload accepts stops the build.
struct EventDebug {
    std::string operator()(const mouse::CursorEntered&) const { return "Mouse(CursorEntered)"; }
    std::string operator()(const mouse::CursorLeft&) const { return "Mouse(CursorLeft)"; }
    std::string operator()(const mouse::CursorMoved& e) const {
        // Doubled braces are fmt's escape for literal ones. A move to (3, 4.5) gives
        // Mouse(CursorMoved { position: Point { x: 3.0, y: 4.5 } }).
        return fmt::format("Mouse(CursorMoved {{ position: {} }})", debug(e.position));
    }
    std::string operator()(const mouse::ButtonPressed& e) const {
        return fmt::format("Mouse(ButtonPressed({}))", name(e.button));
    }
    std::string operator()(const mouse::ButtonReleased& e) const {
        return fmt::format("Mouse(ButtonReleased({}))", name(e.button));
    }
    std::string operator()(const mouse::WheelScrolled& e) const {
        // One line up reads Mouse(WheelScrolled { delta: Lines { x: 0.0, y: 1.0 } }). A unit other
        // than Lines is shown as Pixels.
        return fmt::format("Mouse(WheelScrolled {{ delta: {} {{ x: {}, y: {} }} }})",
                           e.delta.unit == mouse::ScrollDelta::Unit::Lines ? "Lines" : "Pixels", num(e.delta.x),
                           num(e.delta.y));
    }
    std::string operator()(const keyboard::KeyPressed& e) const {
        return fmt::format(
            "Keyboard(KeyPressed {{ key: {}, modified_key: {}, location: {}, modifiers: {}, text: {} }})", debug(e.key),
            debug(e.modified_key), name(e.location), debug(e.modifiers), optional_text(e.text));
    }
    std::string operator()(const keyboard::KeyReleased& e) const {
        // Has the same fields as a press except the text, which a release doesn't carry.
        return fmt::format("Keyboard(KeyReleased {{ key: {}, modified_key: {}, location: {}, modifiers: {} }})",
                           debug(e.key), debug(e.modified_key), name(e.location), debug(e.modifiers));
    }
    std::string operator()(const keyboard::ModifiersChanged& e) const {
        return fmt::format("Keyboard(ModifiersChanged({}))", debug(e.modifiers));
    }
    // Shared by the four touch overloads, which differ only in the name they pass. It isn't a call
    // operator, so std::visit doesn't consider it.
    std::string finger(std::string_view what, touch::Finger id, Point p) const {
        return fmt::format("Touch({} {{ id: Finger({}), position: {} }})", what, id, debug(p));
    }
    std::string operator()(const touch::FingerPressed& e) const { return finger("FingerPressed", e.id, e.position); }
    std::string operator()(const touch::FingerMoved& e) const { return finger("FingerMoved", e.id, e.position); }
    std::string operator()(const touch::FingerLifted& e) const { return finger("FingerLifted", e.id, e.position); }
    std::string operator()(const touch::FingerLost& e) const { return finger("FingerLost", e.id, e.position); }
    std::string operator()(const window::Opened& e) const {
        return fmt::format("Window(Opened {{ position: {}, size: {} }})",
                           e.position ? fmt::format("Some({})", debug(*e.position)) : std::string("None"),
                           debug(e.size));
    }
    std::string operator()(const window::Closed&) const { return "Window(Closed)"; }
    std::string operator()(const window::Moved& e) const { return fmt::format("Window(Moved({}))", debug(e.position)); }
    std::string operator()(const window::Resized& e) const { return fmt::format("Window(Resized({}))", debug(e.size)); }
    std::string operator()(const window::RedrawRequested& e) const {
        // The tick count is printed without conversion, so the suffix relies on a clock that
        // counts in nanoseconds.
        return fmt::format("Window(RedrawRequested({}ns))", e.now.time_since_epoch().count());
    }
    std::string operator()(const window::CloseRequested&) const { return "Window(CloseRequested)"; }
    std::string operator()(const window::Focused&) const { return "Window(Focused)"; }
    std::string operator()(const window::Unfocused&) const { return "Window(Unfocused)"; }
    std::string operator()(const window::Rescaled& e) const {
        return fmt::format("Window(Rescaled({}))", num(e.scale_factor));
    }
    std::string operator()(const input_method::Commit& e) const {
        // Quoted and escaped like key text, so spaces and control characters in the committed text
        // stay visible.
        return fmt::format("InputMethod(Commit({:?}))", e.text);
    }
};

}  // namespace

std::string debug(Point p) { return fmt::format("Point {{ x: {}, y: {} }}", num(p.x), num(p.y)); }
std::string debug(Size s) { return fmt::format("Size {{ width: {}, height: {} }}", num(s.width), num(s.height)); }
std::string debug(const Rectangle& r) {
    return fmt::format("Rectangle {{ x: {}, y: {}, width: {}, height: {} }}", num(r.x), num(r.y), num(r.width),
                       num(r.height));
}
std::string debug(Color c) {
    return fmt::format("Color {{ r: {}, g: {}, b: {}, a: {} }}", num(c.r), num(c.g), num(c.b), num(c.a));
}

std::string debug(const keyboard::Key& k) {
    // A key is tried as named first, then as a character; one that is neither is Unidentified.
    // Enter gives Named(Enter), the letter a gives Character("a").
    if (auto n = k.named()) return fmt::format("Named({})", name(*n));
    if (auto* c = k.character()) return fmt::format("Character({:?})", *c);
    return "Unidentified";
}

std::string debug(keyboard::Modifiers m) {
    std::string flags;
    // Adds the separator only when a flag is already there, so none leads or trails.
    auto add = [&](bool on, std::string_view f) {
        if (!on) return;
        if (!flags.empty()) flags += " | ";
        flags += f;
    };
    // The order of these calls fixes the order in the text: shift with alt always gives
    // Modifiers(SHIFT | ALT), and no flags give Modifiers(0x0).
    add(m.shift, "SHIFT");
    add(m.control, "CTRL");
    add(m.alt, "ALT");
    add(m.logo, "LOGO");
    return fmt::format("Modifiers({})", flags.empty() ? "0x0" : flags);
}

std::string debug(const Event& e) { return std::visit(EventDebug{}, e); }

}  // namespace ui
