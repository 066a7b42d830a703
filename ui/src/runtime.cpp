/*
 * Passes application settings on to the text system and converts sizes and positions between
 * logical units and pixels. Events are divided by the scale on their way in, while window sizes
 * are multiplied by it on their way out, so both must use the same factor to agree. Nothing here
 * keeps state of its own: the functions return new values, write to the log, or hand fonts and
 * defaults to the text system.
 */
#include <ui/runtime.hpp>

#include <logging/log.hpp>

namespace ui {

std::expected<window::Icon, std::string> window::Icon::from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width,
                                                                 std::uint32_t height) {
    // Checked first, since an empty buffer would pass the size test below for an icon without
    // pixels.
    if (width == 0 || height == 0) return std::unexpected("an icon needs at least one pixel");
    // Widening `width` first keeps the product out of 32-bit arithmetic, where 65536x65536 would
    // wrap to 0. A 16x16 icon needs exactly 16 * 16 * 4 = 1024 bytes.
    if (rgba.size() != std::size_t{width} * height * 4) {
        return std::unexpected(fmt::format("{} bytes for {}x{} RGBA pixels (expected {})", rgba.size(), width, height,
                                           std::size_t{width} * height * 4));
    }
    return Icon(std::move(rgba), width, height);
}

namespace detail {

void apply_text_settings(const Settings& settings) {
    for (const auto& bytes : settings.fonts) {
        // A font that fails to load is logged and skipped, so the remaining ones still load.
        if (auto r = text::load_lasting_font(bytes); !r) logging::warn("ui::runtime", "font not loaded: {}", r.error());
    }
    text::set_default_font(settings.default_font);
    text::set_default_size(settings.default_text_size);
    if (settings.antialiasing) logging::warn("ui::runtime", "geometry antialiasing is not supported; drawing crisp");
}

std::size_t pool_threads(const Settings& settings) {
    if (settings.threads > 0) return settings.threads;
    // Tasks mostly wait on the network: one thread runs them all, and a pool
    // of one never wakes a second thread for work the first goes on with.
    return 1;
}

Event to_logical(Event event, float scale) {
    if (scale == 1) return event;
    // `scale` must not be zero. At scale 2, k is 0.5 and a cursor at (300, 100) becomes (150, 50).
    const float k = 1 / scale;
    auto point = [k](Point p) { return Point{p.x * k, p.y * k}; };
    std::visit(
        [&](auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, mouse::CursorMoved>) {
                e.position = point(e.position);
            } else if constexpr (std::is_same_v<T, touch::FingerPressed> || std::is_same_v<T, touch::FingerMoved> ||
                                 std::is_same_v<T, touch::FingerLifted> || std::is_same_v<T, touch::FingerLost>) {
                e.position = point(e.position);
            } else if constexpr (std::is_same_v<T, window::Resized>) {
                e.size = e.size * k;
            } else if constexpr (std::is_same_v<T, window::Opened>) {
                e.size = e.size * k;
            } else if constexpr (std::is_same_v<T, mouse::WheelScrolled>) {
                // Only pixel deltas depend on the scale; a delta in any other unit passes through
                // unchanged.
                if (e.delta.unit == mouse::ScrollDelta::Unit::Pixels)
                    e.delta = e.delta.pixels(e.delta.x * k, e.delta.y * k);
            }
        },
        event);
    return event;
}

window::Settings scaled(window::Settings settings, float scale) {
    // Minimum and maximum scale with the size, so the smallest window still
    // fits the layout drawn at this scale.
    settings.size = settings.size * scale;
    // A limit that is unset stays unset.
    if (settings.min_size) settings.min_size = *settings.min_size * scale;
    if (settings.max_size) settings.max_size = *settings.max_size * scale;
    return settings;
}

QSize device_size(Size platform_size, float platform_scale) {
    // Rounds to the nearest pixel and never goes below 1x1: 801 at scale 1.25 is 1001.25, giving
    // 1001.
    return QSize(std::max(1, static_cast<int>(std::lround(platform_size.width * platform_scale))),
                 std::max(1, static_cast<int>(std::lround(platform_size.height * platform_scale))));
}

}  // namespace detail
}  // namespace ui
