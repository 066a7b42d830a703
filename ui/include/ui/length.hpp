#pragma once
// How much space a widget asks for along one axis, and the size limits a parent
// hands down during layout.

#include <ui/geometry.hpp>

#include <cstdint>

namespace ui {

class Length {
public:
    enum class Kind : std::uint8_t { Fill, FillPortion, Shrink, Fixed };

    constexpr Length() = default;
    // A bare number is a fixed length in logical pixels.
    constexpr Length(float pixels) : kind_(Kind::Fixed), value_(pixels) {}  // NOLINT: implicit on purpose

    static constexpr Length fill() { return Length(Kind::Fill, 1); }
    static constexpr Length fill_portion(std::uint16_t portion) { return Length(Kind::FillPortion, portion); }
    static constexpr Length shrink() { return Length(Kind::Shrink, 0); }
    static constexpr Length fixed(float pixels) { return Length(Kind::Fixed, pixels); }

    constexpr Kind kind() const { return kind_; }
    constexpr float value() const { return value_; }
    constexpr bool is_fill() const { return kind_ == Kind::Fill || kind_ == Kind::FillPortion; }
    constexpr bool is_shrink() const { return kind_ == Kind::Shrink; }

    // Share of the leftover space: 1 for fill, n for a fill portion, 0 otherwise.
    constexpr std::uint16_t fill_factor() const {
        switch (kind_) {
            case Kind::Fill: return 1;
            case Kind::FillPortion: return static_cast<std::uint16_t>(value_);
            default: return 0;
        }
    }
    // Fill for anything that fills, shrink for the rest.
    constexpr Length fluid() const { return is_fill() ? fill() : shrink(); }
    // A shrinking length grows to fill when what it holds fills.
    constexpr Length enclose(Length inner) const { return is_shrink() && inner.is_fill() ? inner : *this; }

    friend constexpr bool operator==(Length, Length) = default;

private:
    constexpr Length(Kind k, float v) : kind_(k), value_(v) {}
    Kind kind_ = Kind::Shrink;
    float value_ = 0;
};

// Width and height lengths of a widget.
struct Sizing {
    Length width;
    Length height;
    friend constexpr bool operator==(Sizing, Sizing) = default;
};

// Minimum and maximum size a widget may take. `compress_*` records that an
// enclosing widget shrinks to its content on that axis: filling lengths then
// resolve like shrinking ones, so a fill child cannot blow up a shrink parent.
class Limits {
public:
    constexpr Limits() = default;
    constexpr Limits(Size min, Size max) : min_(min), max_(max) {}
    static constexpr Limits none() { return {Size::zero(), Size::unbounded()}; }
    static constexpr Limits exact(Size s) { return {s, s}; }

    constexpr Size min() const { return min_; }
    constexpr Size max() const { return max_; }
    constexpr bool compress_width() const { return compress_w_; }
    constexpr bool compress_height() const { return compress_h_; }
    constexpr Limits with_compression(bool width, bool height) const {
        Limits l = *this;
        l.compress_w_ = width;
        l.compress_h_ = height;
        return l;
    }

    // Narrowing by a length: fill keeps the range, shrink keeps it and marks the
    // axis compressed, a fixed length is clamped into the range and becomes both
    // minimum and maximum.
    constexpr Limits width(Length w) const {
        Limits l = *this;
        narrow(w, l.min_.width, l.max_.width, l.compress_w_);
        return l;
    }
    constexpr Limits height(Length h) const {
        Limits l = *this;
        narrow(h, l.min_.height, l.max_.height, l.compress_h_);
        return l;
    }
    constexpr Limits max_width(float w) const {
        Limits l = *this;
        l.max_.width = std::clamp(w, min_.width, max_.width);
        return l;
    }
    // Both bounds reduced by `by`, never below zero.
    constexpr Limits shrink(Size by) const {
        Limits l = *this;
        l.min_ = {std::max(min_.width - by.width, 0.0f), std::max(min_.height - by.height, 0.0f)};
        l.max_ = {std::max(max_.width - by.width, 0.0f), std::max(max_.height - by.height, 0.0f)};
        return l;
    }
    constexpr Limits shrink(Padding p) const { return shrink(Size{p.horizontal(), p.vertical()}); }
    // No minimum.
    constexpr Limits loose() const {
        Limits l = *this;
        l.min_ = Size::zero();
        return l;
    }
    // The size a widget with these lengths takes, given what its content needs.
    constexpr Size resolve(Length w, Length h, Size intrinsic) const {
        return {resolve_axis(w, intrinsic.width, min_.width, max_.width, compress_w_),
                resolve_axis(h, intrinsic.height, min_.height, max_.height, compress_h_)};
    }
    constexpr Size resolve(Sizing s, Size intrinsic) const { return resolve(s.width, s.height, intrinsic); }

    friend constexpr bool operator==(const Limits&, const Limits&) = default;

private:
    static constexpr void narrow(Length len, float& min, float& max, bool& compress) {
        switch (len.kind()) {
            case Length::Kind::Shrink: compress = true; break;
            case Length::Kind::Fixed: {
                const float v = std::min(std::max(len.value(), min), max);
                min = max = v;
                compress = false;
                break;
            }
            default: break;
        }
    }
    static constexpr float resolve_axis(Length len, float intrinsic, float min, float max, bool compress) {
        switch (len.kind()) {
            case Length::Kind::Fixed: return std::min(std::max(len.value(), min), max);
            case Length::Kind::Fill:
            case Length::Kind::FillPortion:
                if (!compress && max != Size::infinity) return max;
                [[fallthrough]];
            default: return std::min(std::max(intrinsic, min), max);
        }
    }

    Size min_{};
    Size max_ = Size::unbounded();
    bool compress_w_ = false;
    bool compress_h_ = false;
};

}  // namespace ui
