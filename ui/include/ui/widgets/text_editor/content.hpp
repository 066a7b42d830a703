#pragma once
// The document of a text editor: the text, caret, selection and scroll the
// application owns, and the actions that alone change them.

#include <ui/geometry.hpp>
#include <ui/text.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ui::text_editor {

enum class Motion : std::uint8_t {
    Left,
    Right,
    Up,
    Down,
    WordLeft,
    WordRight,
    Home,
    End,
    PageUp,
    PageDown,
    DocumentStart,
    DocumentEnd,
};

namespace edit {
struct Insert {
    char32_t character = 0;
    friend bool operator==(Insert, Insert) = default;
};
struct Paste {
    std::shared_ptr<const std::string> text;
    friend bool operator==(const Paste& a, const Paste& b) {
        return a.text == b.text || (a.text && b.text && *a.text == *b.text);
    }
};
struct Enter {
    friend bool operator==(Enter, Enter) = default;
};
struct Backspace {
    friend bool operator==(Backspace, Backspace) = default;
};
struct Delete {
    friend bool operator==(Delete, Delete) = default;
};
}  // namespace edit
using Edit = std::variant<edit::Insert, edit::Paste, edit::Enter, edit::Backspace, edit::Delete>;

inline edit::Paste paste(std::string text) { return {std::make_shared<const std::string>(std::move(text))}; }

namespace action {
struct Move {
    Motion motion = Motion::Left;
    friend bool operator==(Move, Move) = default;
};
struct Select {
    Motion motion = Motion::Left;
    friend bool operator==(Select, Select) = default;
};
struct SelectWord {
    friend bool operator==(SelectWord, SelectWord) = default;
};
struct SelectLine {
    friend bool operator==(SelectLine, SelectLine) = default;
};
struct SelectAll {
    friend bool operator==(SelectAll, SelectAll) = default;
};
struct Edit {
    text_editor::Edit edit;
    friend bool operator==(const Edit&, const Edit&) = default;
};
// Points are relative to the top-left of the text area.
struct Click {
    Point position{};
    friend bool operator==(Click, Click) = default;
};
struct Drag {
    Point position{};
    friend bool operator==(Drag, Drag) = default;
};
struct Scroll {
    int lines = 0;
    friend bool operator==(Scroll, Scroll) = default;
};
}  // namespace action
using Action = std::variant<action::Move, action::Select, action::SelectWord, action::SelectLine, action::SelectAll,
                            action::Edit, action::Click, action::Drag, action::Scroll>;

// Whether the action changes the text.

// A place in the text: the line, and the byte offset into it.
struct Position {
    std::size_t line = 0;
    std::size_t column = 0;
    friend constexpr bool operator==(Position, Position) = default;
};

// How the text is laid out: what the widget showing it last asked for.
struct Metrics {
    float width = Size::infinity;  // of the text area
    float height = 0;              // of the text area
    float size = 0;                // 0: the default size
    text::LineHeight line_height;
    std::optional<Font> font;
    text::Wrapping wrapping = text::Wrapping::Word;
    friend bool operator==(const Metrics&, const Metrics&) = default;
};

class Content {
public:
    Content();
    explicit Content(std::string_view text);
    ~Content();
    Content(Content&&) noexcept;
    Content& operator=(Content&&) noexcept;
    Content(const Content& other);
    Content& operator=(const Content& other);

    void perform(const Action& action);

    // The whole text, lines joined by '\n'.
    std::string text() const;
    bool is_empty() const;
    std::size_t line_count() const;
    std::optional<std::string> line(std::size_t index) const;
    std::optional<std::string> selection() const;
    Position cursor_position() const;

    // ---- for the widget ----
    struct Impl;
    // Lays out what changed since the last call (a paragraph per line, kept
    // until the line changes), with these metrics.
    void layout(const Metrics& metrics) const;
    float content_height() const;
    float scroll_offset() const;
    const Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ui::text_editor
