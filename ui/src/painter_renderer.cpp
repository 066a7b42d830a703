/*
 * Records quads and paragraphs into layers and replays them later through a QPainter. Recording
 * adds the current translation to each item and puts it in the innermost open layer; painting
 * walks the layers in the order they were started, quads before texts in each. Recorded data stays
 * in logical units and is scaled only when painted or compared. For partial repaints, `damage`
 * compares the recorded layers with the snapshot taken by `mark_painted`, which therefore has to
 * be called before `begin_frame` clears them.
 */
#include <ui/painter_renderer.hpp>

#include "text_impl.hpp"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>

namespace ui {

namespace {

QColor qcolor(Color c) { return QColor::fromRgba(c.argb32()); }

// A quad's rectangle in device pixels. Snapping rounds position and size
// separately, so equal logical widths stay equal on screen.
QRectF device_rect(const Rectangle& r, float scale, bool snap) {
    if (snap) {
        // At scale 1.5 a width of 15 becomes 22.5 and rounds to 23 wherever the quad sits.
        return QRectF(std::round(r.x * scale), std::round(r.y * scale), std::round(r.width * scale),
                      std::round(r.height * scale));
    }
    return QRectF(r.x * scale, r.y * scale, r.width * scale, r.height * scale);
}

QPainterPath rounded(const QRectF& r, std::array<float, 4> radii) {
    // Radii larger than half the shorter side would make the corners overlap.
    const float limit = static_cast<float>(std::min(r.width(), r.height())) / 2;
    for (auto& c : radii) c = std::clamp(c, 0.0f, limit);
    const auto [tl, tr, br, bl] = radii;
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    // Qt counts arc angles counter-clockwise from three o'clock, so starting at 90 and sweeping
    // -90 runs clockwise from the top of the corner's circle to its right side, in step with the
    // lines. A zero radius skips the arc and leaves a sharp corner.
    if (tr > 0) path.arcTo(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr, 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    if (br > 0) path.arcTo(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br, 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    if (bl > 0) path.arcTo(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl, 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    if (tl > 0) path.arcTo(r.left(), r.top(), 2 * tl, 2 * tl, 180, -90);
    path.closeSubpath();
    return path;
}

QBrush brush(const Background& background, const QRectF& r) {
    if (const auto* c = std::get_if<Color>(&background)) return QBrush(qcolor(*c));
    const auto& g = std::get<Gradient>(background);
    // The line through the centre in the gradient's direction, long enough
    // for the corners to take the end colours.
    const double dx = std::sin(g.angle), dy = -std::cos(g.angle);
    // For a 100 by 50 rectangle this gives 25 at angle 0 and 50 at a quarter turn, so the line
    // spans the rectangle exactly.
    const double half = (std::abs(r.width() * dx) + std::abs(r.height() * dy)) / 2;
    const QPointF c = r.center();
    QLinearGradient linear(c - QPointF(dx * half, dy * half), c + QPointF(dx * half, dy * half));
    for (const auto& stop : g.stops) linear.setColorAt(std::clamp(stop.offset, 0.0f, 1.0f), qcolor(stop.color));
    return QBrush(linear);
}

void paint_quad(QPainter& p, const Quad& q, const Background& background, float scale) {
    const QRectF r = device_rect(q.bounds, scale, q.snap);
    if (r.width() <= 0 || r.height() <= 0) return;
    std::array<float, 4> radii = q.border.radius.corners;
    for (auto& c : radii) c *= scale;
    const bool square = q.border.radius.is_zero();
    const QBrush fill = brush(background, r);
    // Only a fully transparent solid colour is skipped; a gradient has another brush style and is
    // always painted.
    if (fill.style() != Qt::SolidPattern || fill.color().alpha() > 0) {
        if (square) {
            p.fillRect(r, fill);
        } else {
            p.fillPath(rounded(r, radii), fill);
        }
    }
    float width = q.border.width * scale;
    // A snapped border thinner than half a device pixel rounds to zero and is not drawn.
    if (q.snap) width = std::round(width);
    if (width <= 0 || q.border.color.a <= 0) return;
    // The border lies inside the bounds, over the outer part of the fill.
    const QRectF inner = r.adjusted(width, width, -width, -width);
    std::array<float, 4> inner_radii = radii;
    // Taking the border width off each radius keeps both curves around the same centre: radius 8
    // with width 3 leaves 5 inside.
    for (auto& c : inner_radii) c = std::max(c - width, 0.0f);
    QPainterPath ring = square ? [&] {
        QPainterPath outer;
        outer.addRect(r);
        return outer;
    }()
                               : rounded(r, radii);
    // Without room for a hole, as with a border of 5 on a quad 10 wide, the ring stays whole and
    // covers the entire quad.
    if (inner.width() > 0 && inner.height() > 0) {
        QPainterPath hole;
        if (square) {
            hole.addRect(inner);
        } else {
            hole = rounded(inner, inner_radii);
        }
        ring = ring.subtracted(hole);
    }
    p.fillPath(ring, qcolor(q.border.color));
}

// A clip rectangle in whole device pixels.
QRect device_clip(const Rectangle& r, float scale) {
    if (!std::isfinite(r.width) || !std::isfinite(r.height)) {
        // An infinite size cannot be rounded to an integer, so a fixed large extent stands in for
        // it; one infinite side is enough to replace both.
        return QRect(QPoint(std::lround(r.x * scale), std::lround(r.y * scale)), QSize(1 << 24, 1 << 24));
    }
    // The edges are rounded rather than the size, so clips that share an edge meet without a gap:
    // x 0.4 with width 10.3 covers pixels 0 up to 11.
    const long x0 = std::lround(r.x * scale), y0 = std::lround(r.y * scale);
    const long x1 = std::lround(r.right() * scale), y1 = std::lround(r.bottom() * scale);
    return QRect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
}

}  // namespace

// The recording calls read the top of `layer_stack_`, so the base layer must exist from the start.
PainterRenderer::PainterRenderer() { begin_frame(); }
PainterRenderer::~PainterRenderer() = default;

// Leaves `painted_` alone, since `damage` needs the previous frame's snapshot once the new one is
// recorded.
void PainterRenderer::begin_frame() {
    layers_.clear();
    layers_.push_back({Rectangle{-1e7f, -1e7f, 2e7f, 2e7f}, {}, {}});
    // The stack holds indices, which stay valid while `layers_` grows.
    layer_stack_.assign(1, 0);
    translations_.clear();
    offset_ = {};
}

void PainterRenderer::fill_quad(const Quad& quad, const Background& background) {
    Quad q = quad;
    q.bounds = q.bounds + offset_;
    layers_[layer_stack_.back()].quads.push_back({std::move(q), background});
}

void PainterRenderer::fill_paragraph(std::shared_ptr<const text::Paragraph> paragraph, Point position, Color color,
                                     const Rectangle& clip) {
    layers_[layer_stack_.back()].texts.push_back({std::move(paragraph), position + offset_, color, clip + offset_});
}

void PainterRenderer::start_layer(const Rectangle& bounds) {
    // Intersecting with the parent's clip means a nested layer can only narrow it. The parent's
    // clip is already in frame coordinates, so just the new bounds take the offset.
    const Rectangle clip = layers_[layer_stack_.back()].clip.intersection(bounds + offset_);
    layers_.push_back({clip, {}, {}});
    layer_stack_.push_back(layers_.size() - 1);
}

void PainterRenderer::end_layer() {
    // Items recorded after this go back to the parent layer and are painted beneath the layer just
    // closed. The base layer is never popped, so a surplus call does nothing.
    if (layer_stack_.size() > 1) layer_stack_.pop_back();
}

void PainterRenderer::start_transformation(Vector translation) {
    // Kept so that the matching end can subtract the same vector; nested translations add up in
    // `offset_`.
    translations_.push_back(translation);
    offset_ = offset_ + translation;
}

void PainterRenderer::end_transformation() {
    if (translations_.empty()) return;
    offset_ = offset_ - translations_.back();
    translations_.pop_back();
}

std::shared_ptr<const text::Paragraph> PainterRenderer::paragraph(const text::Text& text) { return cache_.get(text); }

namespace {

// What a quad may cover, in device pixels: its snapped or partly covered edge
// pixels included.
QRect device_extent(const Quad& q, float scale) {
    // An unsnapped quad from 10.2 to 15.2 is widened to whole pixels 10 to 16, then to 9 to 17 by
    // the margin.
    return device_rect(q.bounds, scale, q.snap).toAlignedRect().adjusted(-1, -1, 1, 1);
}

// The device pixels where two lists of items may differ: the items that
// differ at the same place; every item of both when the lengths differ (an
// item came or went, and the rest moved along).
template <class Now, class Was, class Same, class Extent>
QRect changed_items(const std::vector<Now>& now, const std::vector<Was>& was, Same same, Extent extent) {
    // An empty rectangle adds nothing to a union, so equal lists yield an empty result.
    QRect out;
    if (now.size() != was.size()) {
        for (const auto& item : now) out |= extent(item);
        for (const auto& item : was) out |= extent(item);
        return out;
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
        // Both extents count: the old pixels need clearing and the new ones need drawing.
        if (!same(now[i], was[i])) out |= extent(now[i]) | extent(was[i]);
    }
    return out;
}

}  // namespace

QRect PainterRenderer::damage(float scale, const QRect& whole) const {
    // Layers are matched by index, so a different count leaves nothing to compare and the whole
    // frame is repainted, as it is on the first paint or a change of scale.
    if (!painted_ || painted_->scale_factor != scale || painted_->layers.size() != layers_.size()) return whole;
    QRect out;
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        const auto& now = layers_[i];
        const auto& was = painted_->layers[i];
        const QRect clip = device_clip(now.clip, scale);
        if (now.clip != was.clip) {
            // A changed clip can reveal or hide any item in the layer, so both areas are damaged
            // in full and comparing items would add nothing.
            out |= clip | device_clip(was.clip, scale);
            continue;
        }
        const auto quad_extent = [&](const QuadItem& item) { return device_extent(item.quad, scale); };
        const auto text_extent = [&](const auto& item) { return device_clip(item.clip, scale); };
        const QRect quads = changed_items(now.quads, was.quads, std::equal_to<>(), quad_extent);
        const QRect texts = changed_items(
            now.texts, was.texts,
            [](const TextItem& a, const PaintedText& b) {
                // The same paragraph object (owner-based, so never a new one at a freed address).
                const bool same_paragraph =
                    !a.paragraph.owner_before(b.paragraph) && !b.paragraph.owner_before(a.paragraph);
                return same_paragraph && a.position == b.position && a.color == b.color && a.clip == b.clip;
            },
            text_extent);
        // The clips are equal at this point, so one of them bounds the old items as well as the
        // new.
        out |= (quads | texts) & clip;
    }
    return out & whole;
}

void PainterRenderer::mark_painted(float scale) {
    Painted painted{scale, {}};
    painted.layers.reserve(layers_.size());
    for (const auto& layer : layers_) {
        PaintedLayer& p = painted.layers.emplace_back(PaintedLayer{layer.clip, layer.quads, {}});
        p.texts.reserve(layer.texts.size());
        for (const auto& t : layer.texts) p.texts.push_back({t.paragraph, t.position, t.color, t.clip});
    }
    painted_ = std::move(painted);
}

void PainterRenderer::paint(QPainter& p, float scale) const { paint_within(p, scale, nullptr); }

void PainterRenderer::paint(QPainter& p, float scale, const QRect& region) const { paint_within(p, scale, &region); }

void PainterRenderer::paint_within(QPainter& p, float scale, const QRect* region) const {
    p.save();
    // Where the painter's coordinates are the frame's device pixels (a window
    // scaled by its device pixel ratio maps them back).
    const QTransform device = p.transform();
    for (const auto& layer : layers_) {
        if (layer.quads.empty() && layer.texts.empty()) continue;
        // The region only narrows the clip; items are still drawn from their full geometry, so a
        // partial repaint matches a full one inside it.
        QRect clip = device_clip(layer.clip, scale);
        if (region) clip &= *region;
        if (clip.isEmpty()) continue;
        // The text loop leaves a scaled transform behind, and a clip rectangle is read in the
        // transform current when it is set, so the device transform has to be restored first.
        p.setTransform(device);
        p.setClipRect(clip);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        for (const auto& item : layer.quads) paint_quad(p, item.quad, item.background, scale);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        for (const auto& item : layer.texts) {
            const QRect text_clip = clip.intersected(device_clip(item.clip, scale));
            if (text_clip.isEmpty()) continue;
            p.setTransform(device);
            p.setClipRect(text_clip);
            // Paragraphs were laid out in logical units, so the scale applies first and the
            // painter's own transform after it: at scale 2, position (10, 5) lands on device pixel
            // (20, 10).
            p.setTransform(QTransform::fromScale(scale, scale) * device);
            p.setPen(qcolor(item.color));
            item.paragraph->impl().layout.draw(&p, QPointF(item.position.x, item.position.y));
        }
    }
    p.restore();
}

QImage frame_image(QSize size) {
    // The pixels start uninitialised, so the caller has to fill the image before painting on it.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Matches the 72 dots per inch of the device that paragraphs are laid out on.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    return image;
}

QImage PainterRenderer::render(Size logical, float scale, Color background) const {
    // Rounding up keeps a partly covered last pixel, so 100.5 becomes 101. The minimum of 1 below
    // avoids a null image, which cannot be painted on.
    const int w = static_cast<int>(std::ceil(logical.width * scale));
    const int h = static_cast<int>(std::ceil(logical.height * scale));
    QImage image = frame_image(QSize(std::max(w, 1), std::max(h, 1)));
    image.fill(qcolor(background));
    QPainter painter(&image);
    paint(painter, scale);
    painter.end();
    return image;
}

std::vector<DrawnText> PainterRenderer::drawn_texts() const {
    std::vector<DrawnText> out;
    for (const auto& layer : layers_) {
        for (const auto& item : layer.texts) {
            const Rectangle box = Rectangle::from(item.position, item.paragraph->min_bounds());
            // The box is the text's natural size; the second rectangle is the part left by both
            // clips, and a text clipped away entirely is still listed.
            DrawnText d{item.paragraph->content(), box, box.intersection(layer.clip).intersection(item.clip), {}};
            for (auto run : item.paragraph->runs()) {
                // Runs are measured from the paragraph's corner, so the copy is moved into frame
                // coordinates.
                run.bounds = run.bounds + Vector{item.position.x, item.position.y};
                d.runs.push_back(std::move(run));
            }
            out.push_back(std::move(d));
        }
    }
    return out;
}

}  // namespace ui
