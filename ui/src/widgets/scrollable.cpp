/*
 * Scrolls content taller than its viewport, by wheel or by dragging the scroller. The state holds
 * one offset, either a fraction or pixels, and absolute_y turns it into pixels within the present
 * range whenever it is read. Layout, event handling and drawing share the geometry derived from
 * that value, so the bar and the content agree. In update the content sees an event first, and
 * scrolling acts only on what it ignored, except during a drag, when the content gets no events.
 */
#include <ui/widgets/scrollable.hpp>

#include <algorithm>
#include <cmath>

namespace ui::scrollable {

namespace {

// Pixels per wheel line.
constexpr float line_step = 60;
// The scroller never gets shorter than this, so it stays easy to grab.
constexpr float min_scroller_height = 10;

// How far the content can move. Content of no finite height cannot be
// scrolled through: it stays at the top rather than turn every offset into
// NaN.
float range(float viewport_height, float content_height) {
    const float r = content_height - viewport_height;
    return std::isfinite(r) && r > 0 ? r : 0.0f;
}
float range(const Rectangle& bounds, const Rectangle& content) { return range(bounds.height, content.height); }

// A position within [0, r]; NaN (from odd input) is the top.
float within(float y, float r) { return std::isnan(y) ? 0.0f : std::clamp(y, 0.0f, r); }

// Where the content is visible: the viewport without the scroll bar's room.
Rectangle content_clip(const Rectangle& bounds, const Scrollbar& bar) {
    return {bounds.x, bounds.y, std::max(bounds.width - bar.room(), 0.0f), bounds.height};
}

}  // namespace

std::string debug(const Viewport& v) {
    const float y = v.absolute_offset().y;
    // Whole numbers keep their ".0", as the geometry's debug forms do.
    return fmt::format("Viewport {{ offset_y: {}{}, bounds: {}, content_bounds: {} }}", y,
                       std::floor(y) == y ? ".0" : "", ui::debug(v.bounds()), ui::debug(v.content_bounds()));
}

Style default_style(const Theme& theme, Status status) {
    const auto& p = theme.extended_palette();
    Style s;
    s.vertical_rail.background = Background(p.background.weak.color);
    // Hovered and dragged look the same here; only the idle scroller has its own colour.
    s.vertical_rail.scroller.color = status == Status::Active ? p.background.strong.color : p.primary.strong.color;
    s.horizontal_rail = s.vertical_rail;
    return s;
}

void State::snap_to(operation::RelativeOffset offset) {
    // NaN has to be replaced before the clamp, which would let it through.
    offset_ = Relative{std::clamp(std::isnan(offset.y) ? 0.0f : offset.y, 0.0f, 1.0f)};
}

// The range is not known here, so only NaN and negative values are corrected. An offset past the
// end is stored as it is and cut down in absolute_y.
void State::scroll_to(operation::AbsoluteOffset offset) { offset_ = Absolute{within(offset.y, Size::infinity)}; }

void State::scroll_by(operation::AbsoluteOffset offset, const Rectangle& bounds, const Rectangle& content_bounds) {
    // A relative offset is first resolved to pixels and then stored as an absolute one, so it no
    // longer follows the content's height. A step that is not finite counts as zero.
    const float now = absolute_y(bounds.height, content_bounds.height);
    offset_ = Absolute{within(now + (std::isfinite(offset.y) ? offset.y : 0.0f), range(bounds, content_bounds))};
}

float State::absolute_y(float viewport_height, float content_height) const {
    // The stored offset is not changed here, so content that shrinks and grows again gets its old
    // place back. With a viewport of 200 and content of 1000 the range is 800, and a relative 0.5
    // gives 400.
    const float r = range(viewport_height, content_height);
    if (const auto* rel = std::get_if<Relative>(&offset_)) return within(rel->y * r, r);
    return within(std::get<Absolute>(offset_).y, r);
}

Geometry geometry(const State& state, Layout layout, const Scrollbar& bar) {
    Geometry g;
    g.bounds = layout.bounds();
    g.content_bounds = layout.child(0).bounds();
    const float r = range(g.bounds, g.content_bounds);
    // Leaving here means no rail and no scroller. It also keeps the divisions below away from
    // zero, as a positive range makes the content taller than a viewport of positive height.
    if (r <= 0 || bar.room() <= 0 || g.bounds.height <= 0) return g;
    const float centre = g.bounds.right() - bar.room() / 2;
    g.rail = Rectangle{centre - bar.width / 2, g.bounds.y, bar.width, g.bounds.height};
    // The scroller is to the viewport as the viewport is to the content: 200 high over 1000 gives
    // 40. At offset 400 of 800 it then sits halfway down its 160 of travel, at 80. The outer limit
    // keeps the minimum height from exceeding a tiny viewport.
    const float h = std::min(std::max(g.bounds.height * g.bounds.height / g.content_bounds.height, min_scroller_height),
                             g.bounds.height);
    const float y = state.absolute_y(g.bounds.height, g.content_bounds.height);
    g.scroller =
        Rectangle{centre - bar.scroller_width / 2, g.bounds.y + (g.bounds.height - h) * (y / r), bar.scroller_width, h};
    return g;
}

mouse::Cursor content_cursor(const State& state, Layout layout, const Scrollbar& bar, mouse::Cursor cursor) {
    const Rectangle bounds = layout.bounds();
    // Content must not react to a cursor that is dragging the scroller or resting on the bar's
    // room.
    if (state.scroller_grabbed_at || !cursor.is_over(content_clip(bounds, bar))) return mouse::Cursor::unavailable();
    // Content is laid out unscrolled, so a cursor 30 below the top at offset 400 points at 430 in
    // it.
    return cursor + Vector{0, state.absolute_y(bounds.height, layout.child(0).bounds().height)};
}

Node layout(const Limits& limits, Length width, Length height, const Scrollbar& bar,
            FunctionRef<Node(const Limits&)> content) {
    const Limits narrowed = limits.width(width).height(height);
    const float room = bar.room();
    const float max_width = std::max(narrowed.max().width - room, 0.0f);
    // Down the scrolled axis the content shrinks to what it needs: a filling
    // child there would otherwise be endlessly tall.
    Node child = content(Limits(Size::zero(), {max_width, Size::infinity}).with_compression(false, true));
    // The bar's room, taken off before the content was measured, is added back, so a shrinking
    // width fits both.
    const Size size = narrowed.resolve(width, height, {child.size().width + room, child.size().height});
    std::vector<Node> children;
    children.push_back(std::move(child));
    return Node(size, std::move(children));
}

Update update(State& state, const Event& event, Layout layout, mouse::Cursor cursor, const Scrollbar& bar, bool reports,
              FunctionRef<event::Status(mouse::Cursor, const Rectangle&)> content) {
    Update out;
    // Taken once for the whole call. The scroller's height does not depend on the offset, so
    // set_from_cursor can still use it after the offset moves.
    Geometry g = geometry(state, layout, bar);
    const float before = state.absolute_y(g.bounds.height, g.content_bounds.height);

    if (!state.scroller_grabbed_at) {
        // The visible part in the content's own coordinates, shifted down by the offset just as
        // its cursor is.
        const Rectangle visible = content_clip(g.bounds, bar) + Vector{0, before};
        out.status = content(content_cursor(state, layout, bar, cursor), visible);
    }

    const float r = range(g.bounds, g.content_bounds);
    auto set_from_cursor = [&](float cursor_y) {
        if (!g.scroller || !state.scroller_grabbed_at) return;
        const float travel = g.bounds.height - g.scroller->height;
        // The grab point is a fraction of the scroller's height, so it stays under the cursor.
        // With a viewport of 200, a scroller of 40 grabbed at 0.5 and the cursor 120 down, the top
        // is 100 of 160 travel, or 0.625, which is offset 500 of 800.
        const float top = cursor_y - *state.scroller_grabbed_at * g.scroller->height - g.bounds.y;
        const float fraction = travel > 0 ? std::clamp(top / travel, 0.0f, 1.0f) : 0.0f;
        state.offset_ = Absolute{fraction * r};
    };

    if (out.status == event::Status::Ignored) {
        if (const auto* wheel = std::get_if<mouse::WheelScrolled>(&event); wheel && cursor.is_over(g.bounds)) {
            const float dy =
                wheel->delta.unit == mouse::ScrollDelta::Unit::Lines ? wheel->delta.y * line_step : wheel->delta.y;
            // A positive wheel delta moves towards the top, hence the subtraction: one line up
            // from offset 100 gives 40.
            const float after = within(before - (std::isfinite(dy) ? dy : 0.0f), r);
            // At either end nothing moves and the event stays ignored, which leaves it to whoever
            // sent it.
            if (after != before) {
                state.offset_ = Absolute{after};
                out.status = event::Status::Captured;
            }
        } else if (event::is_left_press(event) && g.scroller) {
            const auto position = cursor.position();
            // The rail and the scroller can differ in width; the wider one decides where a press
            // counts.
            const Rectangle lane{std::min(g.rail->x, g.scroller->x), g.bounds.y,
                                 std::max(g.rail->width, g.scroller->width), g.bounds.height};
            if (position && lane.contains(*position)) {
                // On the scroller: hold it where it was taken; on the rail:
                // centre it under the cursor first.
                state.scroller_grabbed_at =
                    g.scroller->contains(*position) ? (position->y - g.scroller->y) / g.scroller->height : 0.5f;
                set_from_cursor(position->y);
                out.status = event::Status::Captured;
            }
        } else if (const auto* moved = std::get_if<mouse::CursorMoved>(&event); moved && state.scroller_grabbed_at) {
            // The position comes from the event and is not tested against the bounds, so a drag
            // goes on outside the viewport.
            set_from_cursor(moved->position.y);
            out.status = event::Status::Captured;
        } else if (event::is_left_release(event) && state.scroller_grabbed_at) {
            state.scroller_grabbed_at.reset();
            out.status = event::Status::Captured;
        }
    }

    const Status status = state.scroller_grabbed_at  ? Status::Dragged
                          : cursor.is_over(g.bounds) ? Status::Hovered
                                                     : Status::Active;
    // The status is stored only on a redraw, so later events compare with what was last drawn and
    // not with the previous event.
    if (std::holds_alternative<window::RedrawRequested>(event)) {
        state.last_status = status;
    } else if (state.last_status && *state.last_status != status) {
        out.redraw = true;
    }

    const float after = state.absolute_y(g.bounds.height, g.content_bounds.height);
    if (after != before) out.redraw = true;
    // Nothing is reported while the content fits: there is nothing to scroll.
    if (r > 0) {
        const Viewport viewport(after, g.bounds, g.content_bounds);
        if (state.last_notified != viewport) {
            // Remembered even when nobody wants reports, so turning them on later does not report
            // an unchanged viewport.
            state.last_notified = viewport;
            if (reports) out.report = viewport;
        }
    }
    return out;
}

void draw(const State& state, Renderer& r, const Style& style, Layout layout, const Scrollbar& bar,
          const Rectangle& viewport, FunctionRef<void(Renderer&, const ui::Style&, const Rectangle&)> content,
          const ui::Style& inherited) {
    const Geometry g = geometry(state, layout, bar);
    const Rectangle visible = g.bounds.intersection(viewport);
    if (visible.width <= 0 || visible.height <= 0) return;

    const ContainerStyle& c = style.container;
    if (c.background || (c.border.width > 0 && c.border.color.a > 0)) {
        // A visible border with no background still needs the quad, so a transparent fill stands
        // in.
        r.fill_quad({g.bounds, c.border, c.snap}, c.background.value_or(Background(Color::transparent())));
    }
    ui::Style inner = inherited;
    if (c.text_color) inner.text_color = *c.text_color;

    const float y = state.absolute_y(g.bounds.height, g.content_bounds.height);
    const Rectangle clip = content_clip(g.bounds, bar).intersection(viewport);
    if (clip.width > 0 && clip.height > 0) {
        r.with_layer(clip, [&](Renderer& layer) {
            // The clip stays fixed on the window while the content moves up by the offset. The
            // content receives that clip in its own coordinates, to tell which part of it shows.
            layer.with_translation({0, -y}, [&](Renderer& moved) { content(moved, inner, clip + Vector{0, y}); });
        });
    }

    // geometry sets the rail and the scroller together, so this one test covers both.
    if (g.rail) {
        const Rail& rail = style.vertical_rail;
        if (rail.background || rail.border.width > 0) {
            r.fill_quad({*g.rail, rail.border, false}, rail.background.value_or(Background(Color::transparent())));
        }
        if (g.scroller->width > 0 && (rail.scroller.color.a > 0 || rail.scroller.border.width > 0)) {
            r.fill_quad({*g.scroller, rail.scroller.border, false}, rail.scroller.color);
        }
    }
}

}  // namespace ui::scrollable
