#pragma once
// Colours as four floats in 0..1 (straight, not premultiplied alpha).

#include <cstdint>

namespace ui {

struct Color {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;

    static constexpr Color rgb8(std::uint8_t r, std::uint8_t g, std::uint8_t b, float a = 1) {
        return {r / 255.0f, g / 255.0f, b / 255.0f, a};
    }
    // 0xRRGGBB, opaque.
    static constexpr Color hex(std::uint32_t rgb) {
        return rgb8(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                    static_cast<std::uint8_t>(rgb));
    }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color transparent() { return {0, 0, 0, 0}; }

    // 0xAARRGGBB with each channel rounded to the nearest 8-bit value.
    constexpr std::uint32_t argb32() const {
        auto c = [](float v) {
            const float clamped = v < 0 ? 0 : (v > 1 ? 1 : v);
            return static_cast<std::uint32_t>(clamped * 255.0f + 0.5f);
        };
        return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
    }
    friend constexpr bool operator==(Color, Color) = default;
};

}  // namespace ui
