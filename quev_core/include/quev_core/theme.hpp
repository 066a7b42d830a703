#pragma once

#include <ui/theme.hpp>

namespace quev_core {

// The grey "classic-2000" theme every window uses.
ui::Theme classic_2000();

}  // namespace quev_core
