/*
 * Builds full themes from a few base colours. Each base is blended towards the background and the
 * text colour to get its variants, and each variant is paired with black or white, whichever
 * contrasts more. The built-in themes take the same path as custom ones.
 */
#include <ui/theme.hpp>

#include <cmath>

namespace ui {

namespace color {

Color mix(Color a, Color b, float t) {
    // Linear in each channel, alpha included: `t` = 0 gives `a` and 1 gives `b`. `t` is not
    // clamped.
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

float luminance(Color c) {
    // Undoes the sRGB curve first, because the channel weights apply to linear light.
    auto lin = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}

Color readable(Color background) {
    // Contrast ratios against black and white; the larger wins.
    const float l = luminance(background);
    // For a luminance of 0.5 this gives 11 against about 1.9 for white, so black wins. The two
    // meet near 0.18.
    const float with_black = (l + 0.05f) / 0.05f;
    const float with_white = 1.05f / (l + 0.05f);
    return with_black >= with_white ? Color::black() : Color::white();
}

}  // namespace color

namespace {
Pair pair(Color c) { return {c, color::readable(c)}; }

Shades shades(Color base, Color background, Color text) {
    return {pair(base), pair(color::mix(base, background, 0.4f)), pair(color::mix(base, text, 0.1f))};
}
}  // namespace

ExtendedPalette ExtendedPalette::derive(const Palette& p) {
    ExtendedPalette e;
    // Judged by comparing the two colours, so no fixed threshold is involved.
    e.is_dark = color::luminance(p.background) < color::luminance(p.text);
    e.background = {pair(p.background), pair(color::mix(p.background, p.text, 0.15f)),
                    pair(color::mix(p.background, p.text, 0.4f))};
    e.primary = shades(p.primary, p.background, p.text);
    e.secondary = shades(color::mix(p.background, p.text, 0.5f), p.background, p.text);
    e.success = shades(p.success, p.background, p.text);
    e.warning = shades(p.warning, p.background, p.text);
    e.danger = shades(p.danger, p.background, p.text);
    return e;
}

Theme Theme::custom(std::string name, Palette palette) {
    auto extended = ExtendedPalette::derive(palette);
    return Theme(std::make_shared<const Data>(Data{std::move(name), palette, extended}));
}

Theme Theme::light() {
    // Built on the first call and reused afterwards.
    static const Theme theme = custom("Light", {Color::white(), Color::black(), Color::hex(0x5865F2),
                                                Color::hex(0x12664F), Color::hex(0xB77E33), Color::hex(0xC3423F)});
    return theme;
}

Theme Theme::dark() {
    static const Theme theme = custom("Dark", {Color::hex(0x2B2D31), Color::hex(0xE6E6E6), Color::hex(0x5865F2),
                                               Color::hex(0x12664F), Color::hex(0xFFC14E), Color::hex(0xC3423F)});
    return theme;
}

}  // namespace ui
