/*
 * Finds grapheme and word boundaries in UTF-8 text and strips control characters from it. Qt's
 * boundary finder works on UTF-16, so the boundary functions build a Text16, search in its units
 * and turn the result back into a byte offset. That conversion covers the whole text at each call,
 * so the cost grows with its length. strip_controls works on the bytes directly.
 */
#include <ui/widgets/unicode.hpp>

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace ui::unicode {

namespace {

// The text in UTF-16 with the byte offset at which every unit starts (a
// surrogate pair's second unit shares its first's), plus the end.
struct Text16 {
    QString units;
    std::vector<std::size_t> bytes;

    // Byte widths are worked out from the units, so the offsets need valid UTF-8 to match the
    // input. For "a€😀" the table is 0, 1, 4, 4, 8: one entry for each of the four units, and the
    // end.
    explicit Text16(std::string_view utf8)
        : units(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))) {
        bytes.reserve(static_cast<std::size_t>(units.size()) + 1);
        std::size_t at = 0;
        for (qsizetype i = 0; i < units.size(); ++i) {
            bytes.push_back(at);
            const char16_t u = units[i].unicode();
            if (QChar::isHighSurrogate(u) && i + 1 < units.size()) {
                bytes.push_back(at);
                ++i;
                at += 4;
            } else {
                at += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
            }
        }
        bytes.push_back(at);
    }
    qsizetype unit_of(std::size_t byte) const {
        // Finds the first unit starting at or after the byte: in "a€😀", byte 2 lies inside the €
        // and rounds up to unit 2. A byte past the end gives one more than the number of units,
        // which is why callers limit the result.
        return std::lower_bound(bytes.begin(), bytes.end(), byte) - bytes.begin();
    }
    std::size_t byte_of(qsizetype unit) const {
        return bytes[static_cast<std::size_t>(std::clamp<qsizetype>(unit, 0, units.size()))];
    }
    std::size_t size() const { return bytes.back(); }
};

template <class Accept>
std::size_t step_back(std::string_view text, std::size_t offset, QTextBoundaryFinder::BoundaryType type,
                      Accept accept) {
    const Text16 t(text);
    QTextBoundaryFinder f(type, t.units);
    f.setPosition(std::min(t.unit_of(offset), t.units.size()));
    // The finder moves before it reports, so a boundary at the offset itself is never returned. It
    // gives -1 once the start is passed, and the answer is then 0.
    for (qsizetype p = f.toPreviousBoundary(); p >= 0; p = f.toPreviousBoundary()) {
        if (accept(f)) return t.byte_of(p);
    }
    return 0;
}

template <class Accept>
std::size_t step_forward(std::string_view text, std::size_t offset, QTextBoundaryFinder::BoundaryType type,
                         Accept accept) {
    const Text16 t(text);
    QTextBoundaryFinder f(type, t.units);
    f.setPosition(std::min(t.unit_of(offset), t.units.size()));
    // Mirrors step_back: looks strictly after the offset and falls back to the end of the text.
    for (qsizetype p = f.toNextBoundary(); p >= 0; p = f.toNextBoundary()) {
        if (accept(f)) return t.byte_of(p);
    }
    return t.size();
}

// For graphemes, where each boundary is a valid stop.
constexpr auto any = [](const QTextBoundaryFinder&) { return true; };

}  // namespace

// In "né", 3 leads to 1, and 0 stays 0.
std::size_t previous_grapheme(std::string_view text, std::size_t offset) {
    return step_back(text, offset, QTextBoundaryFinder::Grapheme, any);
}

std::size_t next_grapheme(std::string_view text, std::size_t offset) {
    return step_forward(text, offset, QTextBoundaryFinder::Grapheme, any);
}

std::size_t grapheme_count(std::string_view text) {
    const Text16 t(text);
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, t.units);
    // The finder starts at 0 and counts the end of each grapheme, so an empty text gives 0.
    std::size_t n = 0;
    while (f.toNextBoundary() >= 0) ++n;
    return n;
}

std::size_t grapheme_offset(std::string_view text, std::size_t n) {
    const Text16 t(text);
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, t.units);
    qsizetype p = 0;
    for (std::size_t i = 0; i < n && p >= 0; ++i) p = f.toNextBoundary();
    // An `n` beyond the last grapheme gives the end of the text: in "né", 2 gives 3, and so does
    // 5.
    return p < 0 ? t.size() : t.byte_of(p);
}

std::size_t previous_word_start(std::string_view text, std::size_t offset) {
    return step_back(text, offset, QTextBoundaryFinder::Word, [](const QTextBoundaryFinder& f) {
        // Word boundaries also fall around spaces and punctuation; this accepts only those where a
        // word starts. In "one two", 7 leads to 4, and 4 leads to 0.
        return f.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem);
    });
}

std::size_t next_word_end(std::string_view text, std::size_t offset) {
    return step_forward(text, offset, QTextBoundaryFinder::Word, [](const QTextBoundaryFinder& f) {
        // Accepts only the ends of words: in "one two", 0 leads to 3, and 3 passes the boundary at
        // 4 and leads to 7.
        return f.boundaryReasons().testFlag(QTextBoundaryFinder::EndOfItem);
    });
}

// In "one two", offset 5 gives 4..7, and so does the end, 7. Offset 3 is itself a boundary and
// gives the space, 3..4.
std::pair<std::size_t, std::size_t> word_at(std::string_view text, std::size_t offset) {
    const Text16 t(text);
    QTextBoundaryFinder f(QTextBoundaryFinder::Word, t.units);
    const qsizetype at = std::min(t.unit_of(offset), t.units.size());
    f.setPosition(at);
    // At the end of the text the word is the one before it.
    const qsizetype start = f.isAtBoundary() && at < t.units.size() ? at : f.toPreviousBoundary();
    // The search for the start may have moved the finder, so it is put back before looking for the
    // end.
    f.setPosition(at);
    const qsizetype end = f.toNextBoundary();
    // Both searches fail on an empty text, which gives 0..0.
    return {t.byte_of(std::max<qsizetype>(start, 0)), end < 0 ? t.size() : t.byte_of(end)};
}

std::string strip_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Drops tabs and line breaks too. Bytes of multi-byte characters are 0x80 or above, so
        // this cannot split one.
        if (c < 0x20 || c == 0x7F) continue;
        // C1 controls (U+0080..U+009F) are 0xC2 0x80..0x9F in UTF-8.
        if (const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
            c == 0xC2 && next >= 0x80 && next < 0xA0) {
            // Skips the second byte as well. Other characters led by 0xC2, such as the no-break
            // space 0xC2 0xA0, are kept.
            ++i;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace ui::unicode
