/*
 * Keeps the focus and caret blinking of a text field, and gives its default colours. A field calls
 * touch on activity to restart the blink, and passes window events to follow_window, which updates
 * the shared Focus and asks for the frames the blink needs. caret_visible then answers from the
 * times stored there, without reading the clock.
 */
#include <ui/widgets/text_field.hpp>

namespace ui::text_field {

bool Focus::caret_visible() const {
    if (!is_window_focused) return false;
    // `now` moves on only with a redraw, while touch sets updated_at at once, so it can lag
    // behind; the caret then counts as just touched and shows.
    if (now <= updated_at) return true;
    // Even intervals show the caret and odd ones hide it: with an interval of 500 ms, 400 ms gives
    // 0 and shows, 700 ms gives 1 and hides.
    return (now - updated_at) / blink_interval % 2 == 0;
}

void touch(std::optional<Focus>& focused) {
    if (focused) focused->updated_at = time::now();
}

bool follow_window(std::optional<Focus>& focused, const Event& event, RedrawRequest& redraw) {
    if (std::holds_alternative<window::Unfocused>(event)) {
        if (focused) {
            // The caret may be showing: the frame without it is due now.
            focused->is_window_focused = false;
            redraw = redraw.combine({RedrawRequest::Kind::NextFrame, {}});
        }
    } else if (std::holds_alternative<window::Focused>(event)) {
        if (focused) {
            focused->is_window_focused = true;
            // Restarting the blink makes the caret show as soon as the window is back.
            touch(focused);
            redraw = redraw.combine({RedrawRequest::Kind::NextFrame, {}});
        }
    } else if (const auto* frame = std::get_if<window::RedrawRequested>(&event)) {
        if (!focused) return true;
        // The runtime knows the window's focus, also when this field took the
        // focus after the window's last focus change.
        auto& f = *focused;
        f.is_window_focused = frame->window_focused;
        if (!f.is_window_focused) return true;  // no blink: no frames asked for
        f.now = time::now();
        const auto elapsed = f.now > f.updated_at ? f.now - f.updated_at : time::Instant::duration::zero();
        // Wakes at the next blink change: with a 500 ms interval and 1200 ms elapsed, 200 ms of
        // the current phase are gone, so the frame is due in 300 ms.
        redraw = redraw.combine(
            {RedrawRequest::Kind::At, f.now + (Focus::blink_interval - elapsed % Focus::blink_interval)});
    } else {
        return false;
    }
    return true;
}

Style default_style(const Theme& theme, Status status) {
    const auto& p = theme.extended_palette();
    Style s;
    s.background = Background(p.background.base.color);
    s.border = {p.background.strong.color, 1, 2};
    s.icon = p.background.weak.text;
    s.placeholder = p.background.strong.color;
    s.value = p.background.base.text;
    s.selection = p.primary.weak.color;
    // The colours set above are those of an active field; the other states override just what
    // differs.
    switch (status) {
        case Status::Active: break;
        case Status::Hovered: s.border.color = p.background.base.text; break;
        case Status::Focused: s.border.color = p.primary.strong.color; break;
        case Status::Disabled:
            s.background = Background(p.background.weak.color);
            s.value = p.background.strong.color;
            break;
    }
    return s;
}

}  // namespace ui::text_field
