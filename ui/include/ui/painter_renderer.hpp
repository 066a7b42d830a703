#pragma once
// The renderer over Qt's painter. Widgets' drawing is recorded into clip
// layers during a frame; `paint` then draws the layers in order onto any
// painter (a window's backing store or a QImage), at a scale factor.

#include <ui/renderer.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QImage;
class QPainter;
class QRect;
class QSize;

namespace ui {

// An image to paint frames into, at the resolution text is laid out at (72
// dots per inch), so text is drawn at the size it was measured at.
QImage frame_image(QSize size);

// A paragraph as drawn in the last frame, in logical window coordinates.
struct DrawnText {
    std::string text;
    Rectangle bounds{};           // the paragraph's box
    Rectangle visible{};          // the part inside its clip (empty when clipped away)
    std::vector<text::Run> runs;  // span pieces, in window coordinates
};

class PainterRenderer final : public Renderer {
public:
    PainterRenderer();
    ~PainterRenderer() override;

    // Forgets the previous frame's drawing.
    void begin_frame();
    // Draws the recorded frame; quads without antialiasing, text with it. The
    // painter's coordinates, as its transform stands, are device pixels.
    void paint(QPainter& painter, float scale_factor) const;
    // The same, only within `region` (device pixels).
    void paint(QPainter& painter, float scale_factor, const QRect& region) const;
    // The device pixels where the recorded frame may look different from the
    // frame last marked painted: `whole` when there is none or it was painted
    // at another scale, an empty rectangle when the two look the same.
    QRect damage(float scale_factor, const QRect& whole) const;
    // Remembers the recorded frame as the one on screen, painted at `scale_factor`.
    void mark_painted(float scale_factor);
    // Draws the recorded frame into a new image of `logical` size times the
    // scale, over `background`.
    QImage render(Size logical, float scale_factor, Color background) const;
    // Ends a frame: drops cached paragraphs this frame did not use.
    void trim_cache() { cache_.trim(); }

    std::vector<DrawnText> drawn_texts() const;
    const text::Cache& cache() const { return cache_; }

    void fill_quad(const Quad& quad, const Background& background) override;
    void fill_paragraph(std::shared_ptr<const text::Paragraph> paragraph, Point position, Color color,
                        const Rectangle& clip) override;
    void start_layer(const Rectangle& bounds) override;
    void end_layer() override;
    void start_transformation(Vector translation) override;
    void end_transformation() override;
    std::shared_ptr<const text::Paragraph> paragraph(const text::Text& text) override;

private:
    struct QuadItem {
        Quad quad;
        Background background;
        friend bool operator==(const QuadItem&, const QuadItem&) = default;
    };
    struct TextItem {
        std::shared_ptr<const text::Paragraph> paragraph;
        Point position;
        Color color;
        Rectangle clip;
    };
    struct LayerItems {
        Rectangle clip;
        std::vector<QuadItem> quads;
        std::vector<TextItem> texts;
    };
    // The frame on screen, to compare the next one with. It does not keep its
    // paragraphs: the cache drops those no widget holds.
    struct PaintedText {
        std::weak_ptr<const text::Paragraph> paragraph;
        Point position;
        Color color;
        Rectangle clip;
    };
    struct PaintedLayer {
        Rectangle clip;
        std::vector<QuadItem> quads;
        std::vector<PaintedText> texts;
    };
    struct Painted {
        float scale_factor = 1;
        std::vector<PaintedLayer> layers;
    };
    void paint_within(QPainter& p, float scale, const QRect* region) const;

    std::vector<LayerItems> layers_;
    std::optional<Painted> painted_;
    std::vector<std::size_t> layer_stack_;
    std::vector<Vector> translations_;
    Vector offset_;
    text::Cache cache_;
};

}  // namespace ui
