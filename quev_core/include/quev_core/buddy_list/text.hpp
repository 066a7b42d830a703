#pragma once
// Names as the Buddy List sorts them.

#include <string>
#include <string_view>

namespace quev_core::buddy_list {

// Whether a code point is Unicode white space (the White_Space property).
bool is_white_space(char32_t c);

// A name as a sort key: ASCII letters lowered, white space removed,
// everything else kept as it is.
std::string name_key(std::string_view name);

}  // namespace quev_core::buddy_list
