/*
 * Turns a name into a sort key by walking its UTF-8 characters, dropping white space and lowering
 * ASCII letters only; Row::sort_key builds the keys of online buddies from it.
 */
#include <quev_core/buddy_list/text.hpp>

#include <cstddef>

namespace quev_core::buddy_list {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string name_key(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto b = static_cast<unsigned char>(name[i]);
        // A byte that starts no sequence counts as one, so the walk moves on whatever the input.
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
        if (i + len > name.size()) len = 1;
        // For the bytes C3 A9, len is 2: C3 & 1F gives 3, and (3 << 6) | 29 gives E9.
        char32_t c = len == 1 ? b : b & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(name[i + k]) & 0x3F);
        if (!is_white_space(c)) {
            if (len == 1) {
                out += static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
            } else {
                out.append(name.substr(i, len));
            }
        }
        i += len;
    }
    return out;
}

}  // namespace quev_core::buddy_list
