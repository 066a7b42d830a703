#pragma once
// The Qt side of a laid-out paragraph, shared by the text system and the
// painter renderer.

#include <ui/text.hpp>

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

}  // namespace ui::text
