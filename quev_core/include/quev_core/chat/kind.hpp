#pragma once
// What a chat window shows: a conversation, a feed or a list, by id. Also the
// key of the App's index of chat windows.

#include <logging/debug_form.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace quev_core::chat {

struct ChatKind {
    enum class Tag : std::uint8_t { Chat, Feed, List };
    Tag tag = Tag::Chat;
    std::string id;

    static ChatKind chat(std::string id) { return {Tag::Chat, std::move(id)}; }
    static ChatKind feed(std::string id) { return {Tag::Feed, std::move(id)}; }
    static ChatKind list(std::string id) { return {Tag::List, std::move(id)}; }

    bool is_chat() const { return tag == Tag::Chat; }
    bool is_feed() const { return tag == Tag::Feed; }
    bool is_list() const { return tag == Tag::List; }

    // "chat-", "feed-" or "list-" and the id: the id of the window's log scrollable.
    std::string cmp_key() const;

    friend bool operator==(const ChatKind&, const ChatKind&) = default;
};

// `Chat("id")`, `Feed("id")`, `List("id")`.
void debug_fmt(logging::debug_form::Out& out, const ChatKind& kind);

}  // namespace quev_core::chat

template <>
struct std::hash<quev_core::chat::ChatKind> {
    std::size_t operator()(const quev_core::chat::ChatKind& k) const noexcept {
        return std::hash<std::string>{}(k.id) * 31 + static_cast<std::size_t>(k.tag);
    }
};

template <>
struct fmt::formatter<quev_core::chat::ChatKind> : logging::debug_form::Formatter<quev_core::chat::ChatKind> {};
