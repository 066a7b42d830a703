#pragma once
// Debug forms of a text editor's actions.

#include <ui/widgets/text_editor/content.hpp>

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace ui::text_editor {

// The debug form, in the derived style: `Edit(Insert('a'))`, `Move(Left)`.
std::string debug(const Action& action);

}  // namespace ui::text_editor

template <>
struct fmt::formatter<ui::text_editor::Action> : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const ui::text_editor::Action& a, Context& ctx) const {
        return fmt::formatter<std::string_view>::format(ui::text_editor::debug(a), ctx);
    }
};
