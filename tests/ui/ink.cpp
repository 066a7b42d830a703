/*
 * Finds the characters of a paragraph that were not really drawn in an image, such as those shown
 * as an empty box. missing() walks the text grapheme by grapheme, derives each one's box from
 * caret positions, and has filled() look for ink in its middle.
 */
#include "ink.hpp"

#include <ui/testing.hpp>
#include <ui/widgets/unicode.hpp>

#include <QImage>
#include <QRect>

#include <cmath>

namespace ink {

namespace {

// Ink is any pixel that is not opaque white, so the image needs a white background. Points outside
// the image count as blank.
bool inked(const QImage& image, int x, int y) {
    return image.rect().contains(x, y) && ui::testing::pixel(image, x, y) != 0xFFFFFFFFu;
}

// Whether the ink inside `r` reaches into the middle half of the box around
// that ink: a glyph's does, the outline of an empty box does not.
bool filled(const QImage& image, QRect r) {
    QRect bounds;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (inked(image, x, y)) bounds |= QRect(x, y, 1, 1);
        }
    }
    if (bounds.isEmpty()) return false;
    // A box 8 wide loses 2 on each side and keeps the middle 4. Below 4 the quarter rounds to 0
    // and any ink counts.
    const QRect middle =
        bounds.adjusted(bounds.width() / 4, bounds.height() / 4, -bounds.width() / 4, -bounds.height() / 4);
    for (int y = middle.top(); y <= middle.bottom(); ++y) {
        for (int x = middle.left(); x <= middle.right(); ++x) {
            if (inked(image, x, y)) return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::string> missing(const QImage& image, const ui::text::Paragraph& paragraph, ui::Point origin,
                                 float scale, std::size_t from) {
    const auto device = [&](float v) { return static_cast<int>(std::lround(v * scale)); };
    const std::string& content = paragraph.content();
    const float line = paragraph.line_height();
    std::vector<std::string> out;
    for (std::size_t at = from; at < content.size();) {
        const std::size_t next = ui::unicode::next_grapheme(content, at);
        const std::string character = content.substr(at, next - at);
        if (character != " " && character != "\n") {
            const ui::Point a = paragraph.caret_position(at), z = paragraph.caret_position(next);
            // If the next caret is on another line the width is 0, and the character is reported
            // as missing.
            const float width = z.y == a.y ? z.x - a.x : 0;
            const QRect box(device(origin.x + a.x), device(origin.y + a.y), device(width), device(line));
            if (width <= 0 || !filled(image, box)) out.push_back(character);
        }
        at = next;
    }
    return out;
}

}  // namespace ink
