#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace quev {

struct Args {
    std::uint8_t debug_config_id = 0;
    float scale = 2.0F;
};

// What parsing decided: run with these arguments, or end now with this status
// after the parser has printed its help or error text.
struct Exit {
    int status;
};

// Parses argv with the environment fallbacks DEBUG_CONFIG_ID and SCALE.
std::variant<Args, Exit> parse_args(int argc, const char* const* argv);

}  // namespace quev
