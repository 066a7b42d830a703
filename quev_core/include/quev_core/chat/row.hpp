#pragma once
// One direct message or post as a chat window's log keeps it.

#include <quev_core/chat/row_id.hpp>

#include <quev_client/bluesky/chat_message.hpp>
#include <quev_client/bluesky/feed_message.hpp>
#include <quev_client/datetime.hpp>

#include <optional>
#include <string>

namespace quev_core::chat {

struct ChatRow {
    std::optional<quev_client::bluesky::Stats> stats;  // posts only
    std::string account;                               // the user's DID; set when filed
    std::string user_id;                               // the author's DID
    std::string id;                                    // message id or post URI
    std::string text;
    std::optional<std::string> author_name;
    std::optional<std::string> cid;     // posts only
    std::optional<std::string> liked;   // URI of the user's like
    std::optional<std::string> parent;  // URI of the post this one answers
    std::optional<std::string> root;    // URI of the thread's root
    quev_client::Datetime time;
    RowId row_id;  // set when filed

    // A direct message is never a reply in the log: its reply links are not carried.
    static ChatRow from(const quev_client::bluesky::ChatMessage& message);
    // Filed at `sort_at`, named by the author's display name or handle.
    static ChatRow from(const quev_client::bluesky::FeedMessage& post);

    bool is_reply() const { return parent || root; }

    bool operator==(const ChatRow&) const = default;
};

}  // namespace quev_core::chat
