/*
 * Builds the comparison key and the debug text of a chat kind.
 */
#include <quev_core/chat/kind.hpp>

namespace quev_core::chat {

namespace debug = logging::debug_form;

// The prefix keeps a feed and a list with the same id apart.
std::string ChatKind::cmp_key() const {
    switch (tag) {
        case Tag::Chat: return "chat-" + id;
        case Tag::Feed: return "feed-" + id;
        case Tag::List: return "list-" + id;
    }
    return id;
}

void debug_fmt(debug::Out& out, const ChatKind& kind) {
    // Must follow the order of Tag's values, which index it.
    static constexpr std::string_view names[] = {"Chat", "Feed", "List"};
    debug::tuple(out, names[static_cast<int>(kind.tag)], kind.id);
}

}  // namespace quev_core::chat
