/*
 * Turns text requests into laid-out paragraphs with Qt and answers questions about them. Loaded
 * family names and the defaults sit in one process-wide record, which font resolution and layout
 * read. Layout breaks the lines once and stores the result; hit tests, caret positions and runs
 * then only read it, translating between Qt's UTF-16 units and the UTF-8 byte offsets callers use.
 * The cache hashes a request, compares it in full with the stored key, and lays out only on a
 * miss. Its trimming drops whatever was not asked for since the previous trim.
 */
#include "text_impl.hpp"

#include <ui/application.hpp>

#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QImage>
#include <QTextCharFormat>
#include <QTextLine>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ui::text {

namespace {

struct Fonts {
    // Exact family names in load order, without duplicates. `resolve` searches this list and takes
    // the first match.
    std::vector<std::string> families;
    Font default_font = Font::with_name(std::string(fallback_family));
    float default_size = 16;
};

Fonts& fonts() {
    // Built on first use, so it is ready even when called while other static objects are being
    // initialised.
    static Fonts f;
    return f;
}

bool same_name(std::string_view a, std::string_view b) {
    // The size test must come first, because `std::equal` reads as many characters from `b` as `a`
    // has. The casts matter too: `std::tolower` is undefined for negative `char` values, which
    // UTF-8 bytes can be.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A paint device of 72 dots per inch, so that a point size equals a pixel
// size and layout does not depend on the screen.
QPaintDevice* layout_device() {
    static QImage* device = [] {
        auto* image = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);  // lives until exit
        // 72 dots per inch is 72 / 0.0254 = 2834.6 dots per metre, rounded to 2835.
        image->setDotsPerMeterX(2835);
        image->setDotsPerMeterY(2835);
        return image;
    }();
    return device;
}

QFont qfont(const Font& font, float size) {
    const Resolved r = resolve(font);
    QFont f;
    f.setFamilies({QString::fromStdString(r.family)});
    // Qt refuses point sizes of zero or less, so tiny and negative requests are raised to 0.5.
    f.setPointSizeF(std::max(size, 0.5f));
    // Weights collapse to two here; `resolve` has already decided on which side a request falls.
    f.setWeight(r.bold ? QFont::Bold : QFont::Normal);
    f.setItalic(r.italic);
    f.setKerning(true);
    return f;
}

QTextOption::WrapMode wrap_mode(Wrapping w) {
    switch (w) {
        case Wrapping::None: return QTextOption::NoWrap;
        case Wrapping::Word: return QTextOption::WordWrap;
        case Wrapping::Glyph: return QTextOption::WrapAnywhere;
        case Wrapping::WordOrGlyph: return QTextOption::WrapAtWordBoundaryOrAnywhere;
    }
    return QTextOption::WordWrap;
}

// UTF-16 index of a byte offset into UTF-8 text (offsets inside a character
// count as the character's start).
int units_before(const std::string& s, std::size_t byte) {
    // Expects valid UTF-8, as the length of each character is read from its first byte. In "aé😀b"
    // the characters take 1, 2, 4 and 1 bytes and 1, 1, 2 and 1 units, so byte 7 gives 4 units,
    // while byte 5, inside the emoji, gives 2.
    int units = 0;
    std::size_t i = 0;
    while (i < s.size() && i < byte) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (i + len > byte) break;
        // Characters of four UTF-8 bytes lie outside the basic plane and take a surrogate pair in
        // UTF-16.
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

std::size_t byte_of_unit(const std::string& s, int unit) {
    // The reverse of `units_before`, except that a unit inside a surrogate pair moves to the
    // character's end: in "aé😀b", unit 3 gives byte 7.
    int units = 0;
    std::size_t i = 0;
    while (i < s.size() && units < unit) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        units += len == 4 ? 2 : 1;
        // The clamp keeps the result within the string if its last character is cut short.
        i = std::min(i + len, s.size());
    }
    return i;
}

// Zero or a negative size means the default, looked up at each call, so a changed default affects
// later layouts and cache lookups.
float size_of(const Text& t) { return t.size > 0 ? t.size : default_size(); }
const Font& font_of(const Text& t) { return t.font ? *t.font : default_font(); }

}  // namespace

// ---- fonts ----

std::expected<std::vector<std::string>, std::string> load_font(std::span<const std::byte> bytes) {
    // Qt's font database needs a GUI application object to exist first.
    ensure_gui_application();
    // This constructor copies the data, so the caller's bytes need not outlive the call.
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    const int id = QFontDatabase::addApplicationFontFromData(data);
    if (id < 0) return std::unexpected(std::string("not a font the system can load"));
    std::vector<std::string> names;
    for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
        names.push_back(family.toStdString());
        auto& known = fonts().families;
        // Several files can share one family, such as a regular and a bold face. The family is
        // then recorded once, but still returned to each caller.
        if (std::none_of(known.begin(), known.end(), [&](const auto& k) { return k == names.back(); })) {
            known.push_back(names.back());
        }
    }
    return names;
}

std::vector<std::string> loaded_families() { return fonts().families; }

void set_default_font(Font font) { fonts().default_font = std::move(font); }
const Font& default_font() { return fonts().default_font; }
void set_default_size(float size) { fonts().default_size = size; }
float default_size() { return fonts().default_size; }

Resolved resolve(const Font& font) {
    // Semibold and heavier count as bold, and any style but Normal as italic. A named family is
    // matched without regard to ASCII case and comes back in its recorded spelling; a name that
    // was not recorded gives the fallback family.
    Resolved r;
    r.bold = static_cast<int>(font.weight) >= static_cast<int>(Weight::Semibold);
    r.italic = font.style != Style::Normal;
    switch (font.family.kind) {
        case Family::Kind::Name: {
            const auto& known = fonts().families;
            auto it = std::find_if(known.begin(), known.end(), [&](const auto& k) { return same_name(k, font.family.name); });
            r.family = it != known.end() ? *it : std::string(fallback_family);
            break;
        }
        case Family::Kind::Monospace: r.family = "Courier"; break;
        default: r.family = std::string(fallback_family); break;
    }
    return r;
}

// ---- paragraphs ----

Paragraph::Paragraph(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Paragraph::~Paragraph() = default;

std::shared_ptr<const Paragraph> Paragraph::layout(const Text& t) {
    ensure_gui_application();
    // The lines are made against the fixed 72 dpi device, so the result is the same on any screen.
    auto impl = std::make_unique<Impl>(layout_device());
    const float size = size_of(t);
    const QFont base = qfont(font_of(t), size);

    QString text;
    QList<QTextLayout::FormatRange> formats;
    if (t.spans.empty()) {
        impl->content.assign(t.content);
        text = QString::fromUtf8(t.content.data(), static_cast<qsizetype>(t.content.size()));
        // Plain text is recorded as one span covering everything, so `hit_span` and `runs` need no
        // separate case and report index 0.
        impl->span_units.emplace_back(0, static_cast<int>(text.size()));
        impl->span_bytes.emplace_back(0, impl->content.size());
    } else {
        for (const Span& span : t.spans) {
            const QString piece = QString::fromStdString(span.text);
            // Taken before the piece is appended: this is where the span begins in UTF-16 units.
            // The byte range on the second line below is likewise read before `content` grows.
            const int start = static_cast<int>(text.size());
            impl->span_units.emplace_back(start, static_cast<int>(piece.size()));
            impl->span_bytes.emplace_back(impl->content.size(), span.text.size());
            text += piece;
            impl->content += span.text;
            QTextCharFormat format;
            // A span that sets only a font or only a size takes the other from the paragraph.
            format.setFont(span.font || span.size ? qfont(span.font ? *span.font : font_of(t), span.size.value_or(size))
                                                  : base,
                           QTextCharFormat::FontPropertiesAll);
            if (span.color) format.setForeground(QColor::fromRgba(span.color->argb32()));
            format.setFontUnderline(span.underline);
            format.setFontStrikeOut(span.strikethrough);
            formats.push_back({start, static_cast<int>(piece.size()), format});
        }
    }

    // Qt breaks lines at the line separator, not at a newline (same length in UTF-16).
    text.replace(QChar('\n'), QChar::LineSeparator);
    // `content` keeps its newlines while Qt's copy holds separators. Both count as one UTF-16
    // unit, so unit positions from Qt can still be converted to bytes by walking `content`.
    QTextLayout& layout = impl->layout;
    layout.setText(text);
    layout.setFont(base);
    if (!formats.isEmpty()) layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(wrap_mode(t.wrapping));
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    // Without this, Qt frees the shaped glyphs when layout ends, and later queries would have to
    // shape the text again.
    layout.setCacheEnabled(true);

    const float line_height = t.line_height.to_absolute(size);
    // An infinite width means no limit: lines then end only at explicit breaks.
    const bool bounded = std::isfinite(t.bounds.width);
    float width = 0;
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (bounded) {
            line.setLineWidth(std::max(t.bounds.width, 0.0f));
        } else {
            line.setLineWidth(1e6);  // far beyond any window, within Qt's fixed-point range
        }
        // The glyphs sit centred in the line box, whatever the font's own leading.
        line.setPosition(QPointF(0, lines * line_height + (line_height - line.height()) / 2));
        width = std::max(width, static_cast<float>(line.naturalTextWidth()));
        ++lines;
    }
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        const float free = width - static_cast<float>(line.naturalTextWidth());
        const float x = t.horizontal == Alignment::Center ? free / 2 : t.horizontal == Alignment::End ? free : 0;
        line.setPosition(QPointF(x, line.position().y()));
    }
    impl->bounds = t.bounds;
    impl->line_height = line_height;
    impl->min_bounds = {width, static_cast<float>(lines) * line_height};
    return std::make_shared<const Paragraph>(std::move(impl));
}

Size Paragraph::min_bounds() const { return impl_->min_bounds; }
Size Paragraph::bounds() const { return impl_->bounds; }
std::size_t Paragraph::line_count() const { return static_cast<std::size_t>(impl_->layout.lineCount()); }
const std::string& Paragraph::content() const { return impl_->content; }
float Paragraph::line_height() const { return impl_->line_height; }

namespace {
// The line whose box holds `y`, if any.
std::optional<QTextLine> line_at(const Paragraph::Impl& impl, float y) {
    if (y < 0 || impl.line_height <= 0) return std::nullopt;
    // Each line box has the same height, so division finds it: y = 45 at line height 20 gives
    // index 2. The check above also keeps out a zero height.
    const int i = static_cast<int>(std::floor(y / impl.line_height));
    if (i >= impl.layout.lineCount()) return std::nullopt;
    return impl.layout.lineAt(i);
}
}  // namespace

std::optional<std::size_t> Paragraph::hit_span(Point p) const {
    auto line = line_at(*impl_, p.y);
    if (!line) return std::nullopt;
    const qreal left = line->x();
    // The space that alignment leaves beside a line belongs to no span.
    if (p.x < left || p.x >= left + line->naturalTextWidth()) return std::nullopt;
    // Asks for the character under the point, whereas `hit_test` asks for the nearest gap between
    // characters.
    const int unit = line->xToCursor(p.x, QTextLine::CursorOnCharacter);
    for (std::size_t i = 0; i < impl_->span_units.size(); ++i) {
        const auto [start, len] = impl_->span_units[i];
        // Ranges are half-open, so a unit on a border belongs to the later span and an empty span
        // is never hit.
        if (unit >= start && unit < start + len) return i;
    }
    return std::nullopt;
}

std::size_t Paragraph::hit_test(Point p) const {
    const auto& layout = impl_->layout;
    if (layout.lineCount() == 0) return 0;
    const int last = layout.lineCount() - 1;
    // Unlike `hit_span`, this clamps: points above the text use the first line and points below it
    // the last, so a drag outside still gives an offset.
    const int i = p.y < 0 ? 0 : std::min(last, static_cast<int>(std::floor(p.y / impl_->line_height)));
    const int unit = layout.lineAt(i).xToCursor(p.x, QTextLine::CursorBetweenCharacters);
    return byte_of_unit(impl_->content, unit);
}

Point Paragraph::caret_position(std::size_t byte_offset) const {
    const auto& layout = impl_->layout;
    const int unit = units_before(impl_->content, byte_offset);
    const int index = layout.lineCount() == 0 ? -1 : std::max(0, layout.lineForTextPosition(unit).lineNumber());
    if (index < 0) return {0, 0};
    const QTextLine line = layout.lineAt(index);
    // The y is the top of the line box, not the position Qt holds, which includes the centring
    // offset.
    return {static_cast<float>(line.cursorToX(unit)), static_cast<float>(index) * impl_->line_height};
}

std::vector<Run> Paragraph::runs() const {
    std::vector<Run> out;
    const auto& layout = impl_->layout;
    for (int li = 0; li < layout.lineCount(); ++li) {
        const QTextLine line = layout.lineAt(li);
        const int line_start = line.textStart();
        const int line_end = line_start + line.textLength();
        for (std::size_t s = 0; s < impl_->span_units.size(); ++s) {
            // Each run is the overlap of one line with one span. A span over units 6 to 14, on
            // lines covering 0 to 10 and 10 to 18, yields two runs: 6 to 10 and 10 to 14.
            const int start = std::max(line_start, impl_->span_units[s].first);
            const int end = std::min(line_end, impl_->span_units[s].first + impl_->span_units[s].second);
            if (start >= end) continue;
            const float x0 = static_cast<float>(line.cursorToX(start));
            const float x1 = static_cast<float>(line.cursorToX(end));
            const std::size_t b0 = byte_of_unit(impl_->content, start);
            const std::size_t b1 = byte_of_unit(impl_->content, end);
            // In right-to-left text the end can lie left of the start, hence the minimum and the
            // absolute width. The text is cut by bytes from `content`, so it keeps its original
            // characters.
            out.push_back({s, impl_->content.substr(b0, b1 - b0),
                           {std::min(x0, x1), static_cast<float>(li) * impl_->line_height, std::abs(x1 - x0),
                            impl_->line_height}});
        }
    }
    return out;
}

std::vector<std::string> Paragraph::faces() const {
    std::vector<std::string> out;
    // Reads the glyph runs rather than the requested fonts, so families Qt substituted for missing
    // characters are listed too, once each in order of first appearance.
    for (const QGlyphRun& run : impl_->layout.glyphRuns()) {
        std::string name = run.rawFont().familyName().toStdString();
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
    }
    return out;
}

Point anchor(const Rectangle& b, Size p, Alignment horizontal, Alignment vertical) {
    auto at = [](Alignment a, float start, float room, float need) {
        switch (a) {
            // With 100 of room and 40 needed, Center adds 30 and End adds 60. When more is needed
            // than there is, the offset turns negative and the content overhangs.
            case Alignment::Center: return start + (room - need) / 2;
            case Alignment::End: return start + room - need;
            default: return start;
        }
    };
    return {at(horizontal, b.x, b.width, p.width), at(vertical, b.y, b.height, p.height)};
}

// ---- cache ----

Key::Key(const Text& t)
    : width_(t.bounds.width),
      size_(size_of(t)),
      line_height_(t.line_height),
      font_(font_of(t)),
      horizontal_(t.horizontal),
      wrapping_(t.wrapping) {
    // Size and font were stored with defaults filled in, so changing a default stops older keys
    // from matching. Spans take precedence over `content`, which stays empty when they are given.
    if (t.spans.empty()) {
        content_.assign(t.content);
    } else {
        spans_.assign(t.spans.begin(), t.spans.end());
    }
}

bool Key::matches(const Text& t) const {
    // Compares in full, since different texts can share a hash. The `spans_.empty()` test keeps
    // empty plain text from matching a key made of spans.
    return width_ == t.bounds.width && size_ == size_of(t) && line_height_ == t.line_height &&
           horizontal_ == t.horizontal && wrapping_ == t.wrapping && font_ == font_of(t) &&
           (t.spans.empty() ? spans_.empty() && content_ == t.content
                            : std::equal(spans_.begin(), spans_.end(), t.spans.begin(), t.spans.end()));
}

struct Cache::Entry {
    Key key;
    // The generation of the latest request; `trim` compares it with the current one.
    std::uint64_t used = 0;
    std::shared_ptr<const Paragraph> paragraph;
};

namespace {
// FNV-1a over the inputs that change shaping.
struct Hasher {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    void str(std::string_view s) {
        bytes(s.data(), s.size());
        // Hashing the length as well keeps neighbouring strings apart: "ab" then "c" differs from
        // "a" then "bc".
        const std::size_t n = s.size();
        bytes(&n, sizeof n);
    }
    template <class T>
    void pod(const T& v) {
        // Hashes raw memory, so `T` must have no padding: its stray values would give equal texts
        // different hashes.
        bytes(&v, sizeof v);
    }
    void font(const Font& f) {
        pod(f.family.kind);
        str(f.family.name);
        pod(f.weight);
        pod(f.stretch);
        pod(f.style);
    }
};

std::uint64_t hash_of(const Text& t) {
    // Uses the same filled-in size and font as `Key`. Two texts that match must hash alike here,
    // or the cache would miss a paragraph it holds.
    Hasher h;
    h.pod(t.bounds.width);
    h.pod(size_of(t));
    h.pod(t.line_height.kind);
    h.pod(t.line_height.value);
    h.font(font_of(t));
    h.pod(t.horizontal);
    h.pod(t.wrapping);
    if (t.spans.empty()) {
        h.str(t.content);
    } else {
        for (const Span& s : t.spans) {
            h.str(s.text);
            h.pod(s.font.has_value());
            if (s.font) h.font(*s.font);
            h.pod(s.size.value_or(-1));
            h.pod(s.color.value_or(Color::transparent()));
            h.pod(s.underline);
            h.pod(s.strikethrough);
        }
        h.pod(t.spans.size());
    }
    return h.h;
}
}  // namespace

Cache::Cache() = default;
Cache::~Cache() = default;

std::shared_ptr<const Paragraph> Cache::get(const Text& t) {
    const std::uint64_t key = hash_of(t);
    // Creates an empty slot for an unseen hash, which the test below treats as a miss. If another
    // text with the same hash is there, the new entry replaces it, and callers still holding the
    // old paragraph keep it alive.
    auto& slot = entries_[key];
    if (slot && slot->key.matches(t)) {
        ++stats_.hits;
        slot->used = generation_;
        return slot->paragraph;
    }
    ++stats_.misses;
    auto entry = std::make_unique<Entry>();
    entry->key = Key(t);
    entry->used = generation_;
    entry->paragraph = Paragraph::layout(t);
    slot = std::move(entry);
    return slot->paragraph;
}

void Cache::trim() {
    // An entry asked for in generation 3 survives the trim that ends it, then goes at the next
    // trim unless requested again in generation 4. The counter must therefore advance after the
    // sweep; advancing it first would drop every entry.
    std::erase_if(entries_, [&](const auto& kv) { return kv.second->used != generation_; });
    ++generation_;
}

Cache::Stats Cache::stats() const {
    Stats s = stats_;
    // The entry count is filled in on the copy, at the time of asking.
    s.entries = entries_.size();
    return s;
}

}  // namespace ui::text
