#pragma once
// The few colours the classic look is drawn in.

#include <ui/color.hpp>

namespace quev_win9x::color {

inline constexpr ui::Color black = ui::Color::hex(0x000000);
inline constexpr ui::Color white = ui::Color::hex(0xFFFFFF);
inline constexpr ui::Color face = ui::Color::hex(0xC0C0C0);    // window and button face
inline constexpr ui::Color shadow = ui::Color::hex(0x808080);  // inner shadow of a bevel

}  // namespace quev_win9x::color
