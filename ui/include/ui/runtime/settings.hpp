#pragma once
// What the runtime is started with, and why it may fail to start.

#include <ui/text.hpp>

#include <logging/error.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Why the runtime could not start: the kind "ExecutorCreationFailed" or
// "GraphicsCreationFailed", and what failed in words.
using Error = logging::Error;

struct Settings {
    // Faces to load before the first window, as TrueType/OpenType bytes
    // (borrowed, and read in place: they must live until the process ends,
    // as the faces stay loaded after the runtime; embedded bytes do).
    std::vector<std::span<const std::byte>> fonts;
    Font default_font = Font::with_name(std::string(text::fallback_family));
    float default_text_size = 16;
    // Smooth edges on geometry; quads are always drawn crisp, so only `false`
    // is supported.
    bool antialiasing = false;
    // Worker threads of the pool that runs tasks; 0 means one. Work that
    // blocks does not belong on them.
    std::size_t threads = 0;
};

}  // namespace ui
