#pragma once
// What the runtime is started with, and why it may fail to start.

#include <ui/text.hpp>

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Why the runtime could not start.
struct Error {
    enum class Kind : std::uint8_t { ExecutorCreationFailed, WindowCreationFailed, GraphicsCreationFailed };
    Kind kind = Kind::GraphicsCreationFailed;
    std::string message;
};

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
    // Worker threads of the pool that runs tasks; 0 picks from the machine.
    std::size_t threads = 0;
};

}  // namespace ui

template <>
struct fmt::formatter<ui::Error> : fmt::formatter<std::string_view> {
    template <class Ctx>
    auto format(const ui::Error& e, Ctx& ctx) const {
        static constexpr std::string_view kinds[] = {"ExecutorCreationFailed", "WindowCreationFailed",
                                                     "GraphicsCreationFailed"};
        return fmt::format_to(ctx.out(), "{}({:?})", kinds[static_cast<int>(e.kind)], e.message);
    }
};
