#pragma once
// Themes: a palette of six colours and an extended palette derived from it.

#include <ui/color.hpp>

#include <memory>
#include <string>

namespace ui {

struct Palette {
    Color background{};
    Color text{};
    Color primary{};
    Color success{};
    Color warning{};
    Color danger{};
    friend bool operator==(const Palette&, const Palette&) = default;
};

// One colour in three strengths and the text colour readable on each.
struct Pair {
    Color color{};
    Color text{};
    friend bool operator==(const Pair&, const Pair&) = default;
};
struct Shades {
    Pair base{};
    Pair weak{};
    Pair strong{};
    friend bool operator==(const Shades&, const Shades&) = default;
};
struct ExtendedPalette {
    Shades background{};
    Shades primary{};
    Shades secondary{};
    Shades success{};
    Shades warning{};
    Shades danger{};
    bool is_dark = false;

    // Our fixed rule: weak mixes 40% of the page background into the colour,
    // strong moves it 10% towards the text colour (background shades mix with
    // the text colour instead); secondary is the grey halfway between
    // background and text; each shade's text is black or white, whichever
    // contrasts more.
    static ExtendedPalette derive(const Palette& palette);
    friend bool operator==(const ExtendedPalette&, const ExtendedPalette&) = default;
};

class Theme {
public:
    static Theme light();
    static Theme dark();
    static Theme custom(std::string name, Palette palette);

    const std::string& name() const { return data_->name; }
    const Palette& palette() const { return data_->palette; }
    const ExtendedPalette& extended_palette() const { return data_->extended; }
    friend bool operator==(const Theme& a, const Theme& b) {
        return a.data_ == b.data_ || (a.data_->name == b.data_->name && a.data_->palette == b.data_->palette);
    }

private:
    struct Data {
        std::string name{};
        Palette palette{};
        ExtendedPalette extended{};
    };
    explicit Theme(std::shared_ptr<const Data> d) : data_(std::move(d)) {}
    std::shared_ptr<const Data> data_;  // shared: themes are copied into every window each frame
};

namespace color {
// `a` moved by `amount` (0..1) towards `b`, alpha included.
Color mix(Color a, Color b, float amount);
// Relative luminance (sRGB), 0..1.
float luminance(Color c);
// Black or white, whichever reads better on `background`.
Color readable(Color background);
}  // namespace color

}  // namespace ui
