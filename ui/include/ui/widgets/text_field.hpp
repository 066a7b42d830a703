#pragma once
// What the single-line input and the multi-line editor share: their statuses,
// their style and the blinking caret.

#include <ui/time.hpp>
#include <ui/widget.hpp>

#include <chrono>
#include <cstdint>
#include <optional>

namespace ui::text_field {

enum class Status : std::uint8_t { Active, Hovered, Focused, Disabled };

struct Style {
    Background background = Color::white();
    Border border{};
    Color icon{};
    Color placeholder{};
    Color value{};
    Color selection{};
};

Style default_style(const Theme& theme, Status status);

// The caret blinks from the last time the field was focused or edited.
struct Focus {
    time::Instant updated_at{};
    time::Instant now{};
    bool is_window_focused = true;

    static constexpr auto blink_interval = std::chrono::milliseconds(500);
    bool caret_visible() const;
};

// Restarts the blink of a focused field, as typing or clicking does.
void touch(std::optional<Focus>& focused);

// Follows the window's focus and redraws for the caret's blink. Returns
// whether `event` was one of those, with the redraw it asks for.
bool follow_window(std::optional<Focus>& focused, const Event& event, RedrawRequest& redraw);

}  // namespace ui::text_field
