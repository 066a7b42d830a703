#pragma once
// The text system: fonts (the faces loaded from bytes, matched by family
// name), paragraph descriptions, laid-out paragraphs and their cache.

#include <ui/color.hpp>
#include <ui/geometry.hpp>
#include <ui/layout.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ui::text {

enum class Weight : std::uint16_t {
    Thin = 100,
    ExtraLight = 200,
    Light = 300,
    Normal = 400,
    Medium = 500,
    Semibold = 600,
    Bold = 700,
    ExtraBold = 800,
    Black = 900,
};
enum class Stretch : std::uint8_t {
    UltraCondensed,
    ExtraCondensed,
    Condensed,
    SemiCondensed,
    Normal,
    SemiExpanded,
    Expanded,
    ExtraExpanded,
    UltraExpanded,
};
enum class Style : std::uint8_t { Normal, Italic, Oblique };

struct Family {
    enum class Kind : std::uint8_t { Name, Serif, SansSerif, Monospace };
    Kind kind = Kind::SansSerif;
    std::string name;  // for Kind::Name

    static Family named(std::string n) { return {Kind::Name, std::move(n)}; }
    static Family sans_serif() { return {Kind::SansSerif, {}}; }
    static Family serif() { return {Kind::Serif, {}}; }
    static Family monospace() { return {Kind::Monospace, {}}; }
    friend bool operator==(const Family&, const Family&) = default;
};

struct Font {
    Family family{};
    Weight weight = Weight::Normal;
    Stretch stretch = Stretch::Normal;
    Style style = Style::Normal;

    static Font with_name(std::string name) { return {Family::named(std::move(name))}; }
    Font bold() const {
        Font f = *this;
        f.weight = Weight::Bold;
        return f;
    }
    Font italic() const {
        Font f = *this;
        f.style = Style::Italic;
        return f;
    }
    friend bool operator==(const Font&, const Font&) = default;
};

struct LineHeight {
    enum class Kind : std::uint8_t { Relative, Absolute };
    Kind kind = Kind::Relative;
    float value = 1.3f;

    static constexpr LineHeight relative(float factor) { return {Kind::Relative, factor}; }
    static constexpr LineHeight absolute(float pixels) { return {Kind::Absolute, pixels}; }
    constexpr float to_absolute(float size) const { return kind == Kind::Relative ? value * size : value; }
    friend constexpr bool operator==(LineHeight, LineHeight) = default;
};

enum class Wrapping : std::uint8_t { None, Word, Glyph, WordOrGlyph };

// A run of rich text. Unset fields take the paragraph's.
struct Span {
    std::string text{};
    std::optional<Font> font{};
    std::optional<float> size{};
    std::optional<Color> color{};
    bool underline = false;
    bool strikethrough = false;
    friend bool operator==(const Span&, const Span&) = default;
};

// What to lay out. Views into the caller's data: the cache copies what it keeps.
struct Text {
    std::string_view content;     // plain text, used when `spans` is empty
    std::span<const Span> spans;  // rich text
    Size bounds = Size::unbounded();
    float size = 0;  // 0: the default size
    LineHeight line_height{};
    const Font* font = nullptr;  // nullptr: the default font
    Alignment horizontal = Alignment::Start;
    Alignment vertical = Alignment::Start;
    Wrapping wrapping = Wrapping::Word;
};

// Where a piece of a paragraph was placed, relative to the paragraph's top-left.
struct Run {
    std::size_t span = 0;  // 0 for plain text
    std::string text{};
    Rectangle bounds{};
};

// A laid-out paragraph. Lines are aligned horizontally inside `min_bounds()`;
// drawing puts the top-left of that box at a point (see `anchor`).
class Paragraph {
public:
    struct Impl;
    explicit Paragraph(std::unique_ptr<Impl> impl);
    ~Paragraph();
    Paragraph(const Paragraph&) = delete;
    Paragraph& operator=(const Paragraph&) = delete;

    static std::shared_ptr<const Paragraph> layout(const Text& text);

    // Width of the widest line by the total height of the lines.
    Size min_bounds() const;
    Size bounds() const;
    std::size_t line_count() const;
    const std::string& content() const;  // the whole text, spans joined
    // The span under `point` (relative to the paragraph's top-left), if the
    // point lies on a glyph's advance within a line.
    std::optional<std::size_t> hit_span(Point point) const;
    // The closest character boundary to `point`, as a byte offset into
    // `content()`, for carets and selections.
    std::size_t hit_test(Point point) const;
    // The top-left of a caret before the character at `byte_offset`.
    Point caret_position(std::size_t byte_offset) const;
    float line_height() const;
    // Every span's piece on every line, in order.
    std::vector<Run> runs() const;
    // The family names of the faces the glyphs were taken from.
    std::vector<std::string> faces() const;

    const Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// The top-left corner at which a paragraph aligned by `horizontal` and
// `vertical` sits inside `bounds`.
Point anchor(const Rectangle& bounds, Size paragraph, Alignment horizontal, Alignment vertical);

// The inputs of a paragraph, owned: what decides whether a paragraph laid
// out earlier serves again.
class Key {
public:
    Key() = default;
    explicit Key(const Text& text);
    bool matches(const Text& text) const;

private:
    std::string content_;
    std::vector<Span> spans_;
    float width_ = 0;
    float size_ = 0;
    LineHeight line_height_;
    Font font_;
    Alignment horizontal_ = Alignment::Start;
    Wrapping wrapping_ = Wrapping::Word;
};

// A paragraph kept in a widget's state with the inputs it came from: while
// they do not change, the widget reuses it without asking the cache.
struct Kept {
    std::shared_ptr<const Paragraph> paragraph;
    Key key;
};

// Laid-out paragraphs by their inputs. Entries not asked for between two
// `trim`s are dropped unless a widget still keeps their paragraph, so a view
// rebuilt every frame keeps what it shows, and rows that move find theirs.
class Cache {
public:
    Cache();
    ~Cache();
    std::shared_ptr<const Paragraph> get(const Text& text);
    void trim();

    struct Stats {
        std::size_t hits = 0;
        std::size_t misses = 0;
        std::size_t entries = 0;
    };
    Stats stats() const;

private:
    struct Entry;
    std::unordered_map<std::uint64_t, std::unique_ptr<Entry>> entries_;
    std::uint64_t generation_ = 0;
    Stats stats_;
};

// ---- fonts (process-wide: the faces live in the windowing system's font
// database, which is shared by all windows) ----

// Loads a TrueType or OpenType face; returns its family names.
std::expected<std::vector<std::string>, std::string> load_font(std::span<const std::byte> bytes);
// The same for bytes that live until the process ends (embedded in the
// executable): the face is read where they are, not from a copy.
std::expected<std::vector<std::string>, std::string> load_lasting_font(std::span<const std::byte> bytes);
// The family names of every face loaded so far.
std::vector<std::string> loaded_families();

void set_default_font(Font font);
const Font& default_font();
void set_default_size(float size);
float default_size();

// What a request resolves to: a loaded family, and the weight and slant asked
// of it (synthesized when the face lacks them; a bold face whose outlines are
// its regular face's, bold only in its bitmaps, counts as lacking).
struct Resolved {
    std::string family{};
    bool bold = false;
    bool italic = false;
    friend bool operator==(const Resolved&, const Resolved&) = default;
};
Resolved resolve(const Font& font);

// The face every unknown name falls back to.
inline constexpr std::string_view fallback_family = "Tahoma";

}  // namespace ui::text

namespace ui {
using Font = text::Font;
}
