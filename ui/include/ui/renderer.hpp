#pragma once
// What widgets draw with. Layout is in logical pixels; the renderer applies
// the window's scale factor. Within one clip layer quads go beneath text, and
// a layer is composed above everything of the layers outside it.

#include <ui/color.hpp>
#include <ui/geometry.hpp>
#include <ui/text.hpp>

#include <array>
#include <memory>
#include <variant>
#include <vector>

namespace ui {

// Corner radii: top-left, top-right, bottom-right, bottom-left.
struct Radius {
    std::array<float, 4> corners{};

    constexpr Radius() = default;
    constexpr Radius(float all) : corners{all, all, all, all} {}  // NOLINT: implicit on purpose
    constexpr Radius(float tl, float tr, float br, float bl) : corners{tl, tr, br, bl} {}
    constexpr bool is_zero() const { return corners[0] == 0 && corners[1] == 0 && corners[2] == 0 && corners[3] == 0; }
    friend constexpr bool operator==(const Radius&, const Radius&) = default;
};

// A border drawn inside the quad's bounds.
struct Border {
    Color color = Color::transparent();
    float width = 0;
    Radius radius{};
    friend constexpr bool operator==(const Border&, const Border&) = default;
};

struct ColorStop {
    float offset = 0;  // 0..1 along the gradient line
    Color color{};
    friend constexpr bool operator==(ColorStop, ColorStop) = default;
};

// A linear gradient across a quad. The angle is in radians, clockwise from
// "towards the top": 0 runs bottom to top, pi/2 left to right, pi top to
// bottom. The gradient line is long enough that the corners take the end
// colours.
struct Gradient {
    float angle = 0;
    std::vector<ColorStop> stops{};

    Gradient& add_stop(float offset, Color color) {
        stops.push_back({offset, color});
        return *this;
    }
    friend bool operator==(const Gradient&, const Gradient&) = default;
};

using Background = std::variant<Color, Gradient>;

struct Quad {
    Rectangle bounds{};
    Border border{};
    // Round the edges to whole device pixels (classic 1-pixel lines stay crisp
    // at any scale).
    bool snap = false;
    friend constexpr bool operator==(const Quad&, const Quad&) = default;
};

class Renderer {
public:
    virtual ~Renderer() = default;

    virtual void fill_quad(const Quad& quad, const Background& background) = 0;
    // Draws a laid-out paragraph with its box's top-left at `position`; text
    // without a colour of its own takes `color`; nothing outside `clip` shows.
    virtual void fill_paragraph(std::shared_ptr<const text::Paragraph> paragraph, Point position, Color color,
                                const Rectangle& clip) = 0;
    // Starts a layer clipped to `bounds` (intersected with the current clip).
    virtual void start_layer(const Rectangle& bounds) = 0;
    virtual void end_layer() = 0;
    // Moves everything drawn until the matching `end_transformation`.
    virtual void start_transformation(Vector translation) = 0;
    virtual void end_transformation() = 0;

    // A laid-out paragraph, from this renderer's cache.
    virtual std::shared_ptr<const text::Paragraph> paragraph(const text::Text& text) = 0;

    // The paragraph kept in a widget's state while its inputs stay the same;
    // otherwise one from the cache, which is then kept.
    const std::shared_ptr<const text::Paragraph>& paragraph(text::Kept& kept, const text::Text& text) {
        if (!kept.paragraph || !kept.key.matches(text)) kept = {paragraph(text), text::Key(text)};
        return kept.paragraph;
    }

    // Lays out (through the cache) and draws in one go.
    void fill_text(const text::Text& text, Point position, Color color, const Rectangle& clip) {
        fill_paragraph(paragraph(text), position, color, clip);
    }

    template <class F>
    void with_layer(const Rectangle& bounds, F&& draw) {
        start_layer(bounds);
        draw(*this);
        end_layer();
    }
    template <class F>
    void with_translation(Vector translation, F&& draw) {
        start_transformation(translation);
        draw(*this);
        end_transformation();
    }
};

// Inherited drawing defaults (containers set the text colour of what they hold).
struct Style {
    Color text_color = Color::black();
};

}  // namespace ui
