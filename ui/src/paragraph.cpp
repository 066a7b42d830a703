#include "text_impl.hpp"

#include <ui/application.hpp>

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QTextCharFormat>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace ui::text {

namespace {

// A paint device of 72 dots per inch, so that a point size equals a pixel
// size and layout does not depend on the screen.
QPaintDevice* layout_device() {
    static QImage* device = [] {
        auto* image = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);  // lives until exit
        image->setDotsPerMeterX(2835);
        image->setDotsPerMeterY(2835);
        return image;
    }();
    return device;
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
    int units = 0;
    std::size_t i = 0;
    while (i < s.size() && i < byte) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (i + len > byte) break;
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

std::size_t byte_of_unit(const std::string& s, int unit) {
    int units = 0;
    std::size_t i = 0;
    while (i < s.size() && units < unit) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        units += len == 4 ? 2 : 1;
        i = std::min(i + len, s.size());
    }
    return i;
}

// How far to move a line so that its baseline stays where the fonts its
// spans ask for put it. A glyph the asked face lacks (CJK, emoji) comes from
// another face, often one with a taller ascent, which would otherwise push
// the line's other text down by a pixel or two and make the line jump as
// such characters are typed. Zero for lines drawn in the asked faces only.
qreal baseline_shift(const QTextLine& line, const std::vector<std::pair<int, int>>& spans,
                     const std::vector<QFontMetricsF>& asked) {
    const int start = line.textStart(), end = start + line.textLength();
    qreal ascent = 0, descent = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const auto [from, length] = spans[i];
        if (from < end && from + length > start) {
            ascent = std::max(ascent, asked[i].ascent());
            descent = std::max(descent, asked[i].descent());
        }
    }
    constexpr qreal slack = 0.01;
    if (ascent == 0 || (line.ascent() <= ascent + slack && line.descent() <= descent + slack)) return 0;
    // Centred as a line of the asked faces alone would be, then moved so that
    // the baselines meet.
    return (line.height() - ascent - descent) / 2 + ascent - line.ascent();
}

}  // namespace

Paragraph::Paragraph(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Paragraph::~Paragraph() = default;

std::shared_ptr<const Paragraph> Paragraph::layout(const Text& t) {
    ensure_gui_application();
    auto impl = std::make_unique<Impl>(layout_device());
    const float size = size_of(t);
    // Fonts sized for the layout device: left to the screen, they would be
    // drawn at its resolution, larger than they were measured.
    const auto on_layout_device = [](const QFont& font) { return QFont(font, layout_device()); };
    const QFont base = on_layout_device(qfont(font_of(t), size));

    QString text;
    QList<QTextLayout::FormatRange> formats;
    // Per span, the metrics of the font it asks for.
    std::vector<QFontMetricsF> asked;
    if (t.spans.empty()) {
        impl->content.assign(t.content);
        text = QString::fromUtf8(t.content.data(), static_cast<qsizetype>(t.content.size()));
        impl->span_units.emplace_back(0, static_cast<int>(text.size()));
        impl->span_bytes.emplace_back(0, impl->content.size());
        asked.emplace_back(base);
    } else {
        for (const Span& span : t.spans) {
            const QString piece = QString::fromStdString(span.text);
            const int start = static_cast<int>(text.size());
            impl->span_units.emplace_back(start, static_cast<int>(piece.size()));
            impl->span_bytes.emplace_back(impl->content.size(), span.text.size());
            text += piece;
            impl->content += span.text;
            QTextCharFormat format;
            format.setFont(span.font || span.size
                               ? on_layout_device(qfont(span.font ? *span.font : font_of(t), span.size.value_or(size)))
                               : base,
                           QTextCharFormat::FontPropertiesAll);
            asked.emplace_back(format.font());
            if (span.color) format.setForeground(QColor::fromRgba(span.color->argb32()));
            format.setFontUnderline(span.underline);
            format.setFontStrikeOut(span.strikethrough);
            formats.push_back({start, static_cast<int>(piece.size()), format});
        }
    }

    // Qt breaks lines at the line separator, not at a newline (same length in UTF-16).
    text.replace(QChar('\n'), QChar::LineSeparator);
    QTextLayout& layout = impl->layout;
    layout.setText(text);
    layout.setFont(base);
    if (!formats.isEmpty()) layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(wrap_mode(t.wrapping));
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);

    const float line_height = t.line_height.to_absolute(size);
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
        line.setPosition(QPointF(0, lines * line_height + (line_height - line.height()) / 2 +
                                        baseline_shift(line, impl->span_units, asked)));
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
    const int i = static_cast<int>(std::floor(y / impl.line_height));
    if (i >= impl.layout.lineCount()) return std::nullopt;
    return impl.layout.lineAt(i);
}
}  // namespace

std::optional<std::size_t> Paragraph::hit_span(Point p) const {
    auto line = line_at(*impl_, p.y);
    if (!line) return std::nullopt;
    const qreal left = line->x();
    if (p.x < left || p.x >= left + line->naturalTextWidth()) return std::nullopt;
    const int unit = line->xToCursor(p.x, QTextLine::CursorOnCharacter);
    for (std::size_t i = 0; i < impl_->span_units.size(); ++i) {
        const auto [start, len] = impl_->span_units[i];
        if (unit >= start && unit < start + len) return i;
    }
    return std::nullopt;
}

std::size_t Paragraph::hit_test(Point p) const {
    const auto& layout = impl_->layout;
    if (layout.lineCount() == 0) return 0;
    const int last = layout.lineCount() - 1;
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
            const int start = std::max(line_start, impl_->span_units[s].first);
            const int end = std::min(line_end, impl_->span_units[s].first + impl_->span_units[s].second);
            if (start >= end) continue;
            const float x0 = static_cast<float>(line.cursorToX(start));
            const float x1 = static_cast<float>(line.cursorToX(end));
            const std::size_t b0 = byte_of_unit(impl_->content, start);
            const std::size_t b1 = byte_of_unit(impl_->content, end);
            out.push_back({s,
                           impl_->content.substr(b0, b1 - b0),
                           {std::min(x0, x1), static_cast<float>(li) * impl_->line_height, std::abs(x1 - x0),
                            impl_->line_height}});
        }
    }
    return out;
}

std::vector<std::string> Paragraph::faces() const {
    std::vector<std::string> out;
    for (const QGlyphRun& run : impl_->layout.glyphRuns()) {
        std::string name = run.rawFont().familyName().toStdString();
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
    }
    return out;
}

Point anchor(const Rectangle& b, Size p, Alignment horizontal, Alignment vertical) {
    auto at = [](Alignment a, float start, float room, float need) {
        switch (a) {
            case Alignment::Center: return start + (room - need) / 2;
            case Alignment::End: return start + room - need;
            default: return start;
        }
    };
    return {at(horizontal, b.x, b.width, p.width), at(vertical, b.y, b.height, p.height)};
}

}  // namespace ui::text
