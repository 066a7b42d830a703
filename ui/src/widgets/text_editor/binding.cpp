/*
 * Turns a key press in a focused editor into its default editing steps. The order of the tests
 * matters: editing keys come first, then command shortcuts, then typed text, and last the motions,
 * so an earlier match hides the later ones. No result means the key has no default here.
 */
#include <ui/widgets/text_editor/binding.hpp>

#include <QList>
#include <QString>

namespace ui::text_editor {

namespace binding {

std::optional<std::vector<Default>> default_binding(const KeyPress& key) {
    using keyboard::Named;
    if (key.status != Status::Focused) return std::nullopt;
    const auto& m = key.modifiers;
    auto one = [](Default d) { return std::optional<std::vector<Default>>(std::vector<Default>{d}); };
    if (const auto named = key.key.named()) {
        switch (*named) {
            case Named::Enter: return one(Enter{});
            case Named::Backspace: return one(Backspace{});
            case Named::Delete: return one(Delete{});
            case Named::Escape: return one(Unfocus{});
            case Named::Copy: return one(Copy{});
            case Named::Cut: return one(Cut{});
            case Named::Paste: return one(Paste{});
            default: break;
        }
    }
    // Tested before the text below, or a shortcut whose key also carries text would type its
    // letter.
    if (const auto* ch = key.key.character(); ch && m.command() && !m.alt) {
        if (*ch == "c" || *ch == "C") return one(Copy{});
        if (*ch == "x" || *ch == "X") return one(Cut{});
        if (*ch == "v" || *ch == "V") return one(Paste{});
        if (*ch == "a" || *ch == "A") return one(SelectAll{});
    }
    // Control alone marks a shortcut, not typing. Control together with alt is let through, as
    // some keyboard layouts type characters that way.
    if (key.text && !(m.control && !m.alt)) {
        std::vector<Default> out;
        const QString text = QString::fromStdString(*key.text);
        // Whole code points, so a character that takes two UTF-16 units gives one insert and not
        // two halves.
        for (char32_t c : text.toUcs4()) {
            // Control characters are dropped: a tab, 0x09, inserts nothing. If nothing is left,
            // the key can still count as a motion.
            if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) out.emplace_back(Insert{c});
        }
        if (!out.empty()) return out;
    }
    const auto named = key.key.named();
    if (!named) return std::nullopt;
    std::optional<Motion> motion;
    switch (*named) {
        case Named::ArrowLeft: motion = m.command() ? Motion::WordLeft : Motion::Left; break;
        case Named::ArrowRight: motion = m.command() ? Motion::WordRight : Motion::Right; break;
        case Named::ArrowUp: motion = Motion::Up; break;
        case Named::ArrowDown: motion = Motion::Down; break;
        case Named::Home: motion = m.command() ? Motion::DocumentStart : Motion::Home; break;
        case Named::End: motion = m.command() ? Motion::DocumentEnd : Motion::End; break;
        case Named::PageUp: motion = Motion::PageUp; break;
        case Named::PageDown: motion = Motion::PageDown; break;
        default: return std::nullopt;
    }
    // Shift keeps the anchor and extends the selection; otherwise the caret just moves.
    return m.shift ? one(Select{*motion}) : one(Move{*motion});
}

}  // namespace binding

}  // namespace ui::text_editor
