#pragma once
// Whether text was drawn with its glyphs: a character no face has is drawn
// as an empty box, its middle bare; a real glyph has ink there.

#include <ui/geometry.hpp>
#include <ui/text.hpp>

#include <cstddef>
#include <string>
#include <vector>

class QImage;

namespace ink {

// The characters of `paragraph`, from byte `from` on and drawn with its
// top-left at `origin` (logical pixels, `scale` device pixels each), whose
// ink (pixels that are not white) within their advance and line leaves the
// middle half of its own bounds bare, or that have none. Blanks are not
// looked at.
std::vector<std::string> missing(const QImage& image, const ui::text::Paragraph& paragraph, ui::Point origin,
                                 float scale, std::size_t from = 0);

}  // namespace ink
