#pragma once
// The Qt side of the text system: a laid-out paragraph (shared with the
// painter renderer), and what the fonts, paragraphs and their cache share.

#include <ui/text.hpp>

#include <QFont>
#include <QTextLayout>

#include <utility>
#include <vector>

namespace ui::text {

struct Paragraph::Impl {
    explicit Impl(QPaintDevice* device) : layout(QString(), QFont(), device) {}
    QTextLayout layout;
    std::string content;
    // Per span: its range in UTF-16 units of the laid-out text, and in bytes of `content`.
    std::vector<std::pair<int, int>> span_units;
    std::vector<std::pair<std::size_t, std::size_t>> span_bytes;
    Size bounds;
    Size min_bounds;
    float line_height = 0;
};

// The Qt font for a request at `size` pixels (see `resolve`).
QFont qfont(const Font& font, float size);

inline float size_of(const Text& t) { return t.size > 0 ? t.size : default_size(); }
inline const Font& font_of(const Text& t) { return t.font ? *t.font : default_font(); }

}  // namespace ui::text
