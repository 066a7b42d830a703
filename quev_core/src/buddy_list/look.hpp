#pragma once
// The type of the Buddy List's lines, shared by rows and group headers.

#include <quev_core/message.hpp>

#include <ui/text.hpp>
#include <ui/widgets/text.hpp>

#include <string>
#include <utility>

namespace quev_core::buddy_list::look {

inline ui::Font regular_font() { return ui::Font::with_name("WineTahoma"); }
inline ui::Font bold_font() { return ui::Font::with_name("WineTahomaBold").bold(); }
// The toolkit's generic sans-serif face, slanted: buddies that are not
// online mutuals.
inline ui::Font italic_font() { return ui::Font{}.italic(); }

inline ui::Text<quev_core::Message> label(std::string content, ui::Font font) {
    return ui::Text<quev_core::Message>(std::move(content))
        .font(std::move(font))
        .size(9)
        .line_height(ui::text::LineHeight::relative(1.0f));
}

}  // namespace quev_core::buddy_list::look
