/*
 * Lays out, drives and draws a multi-line text editor around a Content that owns the text, the
 * cursor and the scroll offset. Events never edit the text here: update turns them into actions,
 * or into a key press for the caller to bind, and Content changes once those actions are performed
 * on it. Focus, dragging and the last click live in State. Layout has to come before update and
 * draw, since both read the first child's bounds and the text measures it leaves in Content.
 */
#include "text_editor/content_impl.hpp"

#include <ui/widgets/text_editor.hpp>

#include <algorithm>
#include <cmath>

namespace ui::text_editor {

void State::focus() {
    // One reading of the clock serves both instants, so they start out equal.
    const auto now = time::now();
    focused = Focus{now, now, true};
}

void State::unfocus() {
    focused.reset();
    // Without this, a cursor move after focus is lost would still extend the selection.
    dragging = false;
}

Node layout(const Content& content, const Limits& limits, const Params& p) {
    const Limits narrowed = limits.width(p.width).height(p.height);
    Metrics metrics = p.metrics;
    const float max_width = narrowed.max().width;
    // With no width limit the text is shaped unwrapped, and there is no width to subtract the
    // padding from.
    metrics.width = std::isfinite(max_width) ? std::max(max_width - p.padding.horizontal(), 0.0f) : Size::infinity;
    // The height of the text area is known only after the text is laid
    // out when the editor shrinks to its text.
    content.layout(metrics);
    const float line_h = content.impl().line_height();
    const Size size = narrowed.resolve(p.width, p.height,
                                       {std::isfinite(metrics.width) ? metrics.width + p.padding.horizontal() : 0,
                                        std::max(content.content_height(), line_h) + p.padding.vertical()});
    // The second pass gives Content the final text area. Text is shaped again only if the width
    // differs from the first pass; a new height just limits the scroll offset again.
    metrics.height = std::max(size.height - p.padding.vertical(), 0.0f);
    metrics.width = std::max(size.width - p.padding.horizontal(), 0.0f);
    content.layout(metrics);
    Node text(Size{metrics.width, metrics.height});
    text.move_to({p.padding.left, p.padding.top});
    std::vector<Node> children;
    children.push_back(std::move(text));
    return Node(size, std::move(children));
}

Update update(State& state, const Content& content, const Event& event, Layout layout, mouse::Cursor cursor,
              const Params& p) {
    Update out;
    if (!p.enabled) return out;
    const Rectangle bounds = layout.bounds();
    const Rectangle text_bounds = layout.child(0).bounds();
    const bool was_focused = state.focused.has_value();
    auto touch = [&] { text_field::touch(state.focused); };
    // Positions in actions are relative to the text area and leave out scrolling; Content adds its
    // own offset when it performs them.
    auto local = [&](Point at) { return Point{at.x - text_bounds.x, at.y - text_bounds.y}; };

    if (event::is_left_press(event) || std::holds_alternative<touch::FingerPressed>(event)) {
        if (const auto at = cursor.position_over(bounds)) {
            if (!state.focused) state.focus();
            touch();
            // The previous click decides whether this one is single, double or triple, so it must
            // be stored after each press. Double and triple clicks send no position, and rely on
            // the caret placed by the click before.
            const auto click = mouse::Click::make(*at, mouse::Button::Left, state.last_click);
            switch (click.kind()) {
                case mouse::Click::Kind::Single:
                    out.actions.push_back(action::Click{local(*at)});
                    state.dragging = true;
                    break;
                case mouse::Click::Kind::Double: out.actions.push_back(action::SelectWord{}); break;
                case mouse::Click::Kind::Triple: out.actions.push_back(action::SelectLine{}); break;
            }
            state.last_click = click;
            out.status = event::Status::Captured;
        } else {
            // A press anywhere outside takes the focus away but is not captured.
            state.unfocus();
        }
    } else if (event::is_left_release(event) || std::holds_alternative<touch::FingerLifted>(event) ||
               std::holds_alternative<touch::FingerLost>(event)) {
        state.dragging = false;
    } else if (std::holds_alternative<mouse::CursorMoved>(event) || std::holds_alternative<touch::FingerMoved>(event)) {
        // The cursor may be outside the editor here; the drag lasts until a release or a lost
        // finger.
        if (state.dragging && cursor.position()) {
            out.actions.push_back(action::Drag{local(*cursor.position())});
            out.status = event::Status::Captured;
        }
    } else if (const auto* wheel = std::get_if<mouse::WheelScrolled>(&event)) {
        // How far the text can scroll; zero or less means it all fits, and the wheel is left
        // alone.
        const float room = content.content_height() - text_bounds.height;
        if (cursor.is_over(bounds) && room > 0) {
            const float line_h = content.impl().line_height();
            // Wheel deltas are positive upwards and scroll lines positive downwards, hence the
            // minus. Pixels are rounded to whole lines: -30 at a line height of 20 is 1.5 and
            // scrolls 2 lines, while -9 is 0.45 and does nothing.
            const float lines =
                wheel->delta.unit == mouse::ScrollDelta::Unit::Lines ? -wheel->delta.y : -wheel->delta.y / line_h;
            const int n = static_cast<int>(std::lround(lines));
            const float now = content.scroll_offset();
            // Already at the end the wheel points to, so the event stays ignored for others to
            // use.
            if (n != 0 && !((n < 0 && now <= 0) || (n > 0 && now >= room))) {
                out.actions.push_back(action::Scroll{n});
                out.status = event::Status::Captured;
            }
        }
    } else if (const auto* key = std::get_if<keyboard::KeyPressed>(&event)) {
        state.modifiers = key->modifiers;
        touch();
        // Reported even without focus; the status tells the binding whether to act on it.
        out.key = KeyPress{key->key, key->modified_key, key->modifiers, key->text,
                           state.focused ? Status::Focused : Status::Active};
    } else if (const auto* changed = std::get_if<keyboard::ModifiersChanged>(&event)) {
        state.modifiers = changed->modifiers;
    } else if (const auto* commit = std::get_if<input_method::Commit>(&event)) {
        if (state.focused) {
            touch();
            out.actions.push_back(action::Edit{paste(commit->text)});
            out.status = event::Status::Captured;
        }
    } else {
        text_field::follow_window(state.focused, event, out.redraw);
    }

    const Status status = state.focused ? Status::Focused : cursor.is_over(bounds) ? Status::Hovered : Status::Active;
    if (std::holds_alternative<window::RedrawRequested>(event)) {
        // Redraw when the look differs from the last drawn one, when focus came or went, or when
        // actions are about to change the text or caret.
        state.last_status = status;
    } else if (state.last_status != status || was_focused != state.focused.has_value() || !out.actions.empty()) {
        out.redraw = out.redraw.combine({RedrawRequest::Kind::NextFrame, {}});
    }
    return out;
}

void draw(const State& state, const Content& content, Renderer& r, const Style& style, Layout layout,
          const Rectangle& viewport, const Params& p) {
    const Rectangle bounds = layout.bounds();
    if (!bounds.intersects(viewport)) return;
    r.fill_quad({bounds, style.border, false}, style.background);
    const Rectangle text_bounds = layout.child(0).bounds();
    const Rectangle clip = text_bounds.intersection(viewport);
    if (clip.width <= 0 || clip.height <= 0) return;

    const auto& impl = content.impl();
    const float line_h = impl.line_height();
    // Where the start of the document falls on screen, above the text area once scrolled. Each
    // block's y is added to it.
    const float top = text_bounds.y - impl.scroll;
    const QTextCursor& cursor = impl.cursor;
    const int sel_start = cursor.selectionStart(), sel_end = cursor.selectionEnd();

    r.with_layer(clip, [&](Renderer& layer) {
        if (content.is_empty()) {
            if (!p.placeholder.empty()) {
                layer.fill_text(text_in(p.placeholder, p.metrics, text_bounds.width), text_bounds.position(),
                                style.placeholder, clip);
            }
        }
        for (QTextBlock b = impl.doc.begin(); b.isValid(); b = b.next()) {
            const auto* data = layout_of(b);
            // Blocks without a layout have no position or height, so they cannot be drawn.
            if (!data) continue;
            const float y = top + data->y;
            // Blocks are stacked downwards, so those above the clip are passed over and the first
            // one below it ends the loop.
            if (y + data->height <= clip.y) continue;
            if (y >= clip.bottom()) break;
            const auto& paragraph = *data->paragraph;
            // The part of the selection on this block, as byte offsets.
            const int from = std::max(sel_start - b.position(), 0);
            // A block's length counts its separator, so one less is the end of its text. With
            // "hello" at position 0 and a selection from 3 to 9, from is 3, to is 5 and the
            // selection runs on; in the next block, at position 6, it covers 0 to 3.
            const int to = std::min(sel_end - b.position(), b.length() - 1);
            if (sel_start != sel_end && from <= to && sel_end > b.position()) {
                const bool runs_on = sel_end > b.position() + b.length() - 1;
                const Point a = paragraph.caret_position(bytes_of(b.text(), from));
                const Point z = paragraph.caret_position(bytes_of(b.text(), to));
                // A selection that includes the line break is shown to the right edge, which also
                // makes selected empty lines visible.
                const float end_x = runs_on ? text_bounds.width : z.x;
                auto band = [&](float x0, float ly, float x1) {
                    if (x1 > x0) {
                        layer.fill_quad({{text_bounds.x + x0, y + ly, x1 - x0, line_h}, {}, false}, style.selection);
                    }
                };
                // Different heights mean the block is wrapped between the two ends. The first line
                // is then filled from the start to the edge, lines between in full, and the last
                // up to the end.
                if (a.y == z.y) {
                    band(a.x, a.y, std::max(end_x, a.x + (runs_on ? 0.0f : 0.0f)));
                } else {
                    band(a.x, a.y, text_bounds.width);
                    for (float ly = a.y + line_h; ly < z.y; ly += line_h) band(0, ly, text_bounds.width);
                    band(0, z.y, end_x);
                }
            }
            layer.fill_paragraph(data->paragraph, {text_bounds.x, y}, style.value, clip);
        }
        // With a selection the caret is left out, and the highlight alone shows the place.
        if (state.focused && state.focused->caret_visible() && !cursor.hasSelection()) {
            const QTextBlock b = cursor.block();
            if (const auto* data = layout_of(b)) {
                const Point at = data->paragraph->caret_position(bytes_of(b.text(), cursor.positionInBlock()));
                layer.fill_quad({{text_bounds.x + at.x, top + data->y + at.y, 1, line_h}, {}, false}, style.value);
            }
        }
    });
}

}  // namespace ui::text_editor
