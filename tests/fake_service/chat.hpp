#pragma once
// The chat service of the fake service: conversations between accounts and
// their messages. Every chat.bsky.convo call must name this service in its
// "atproto-proxy" header; any other value is refused as the service does.

#include "fake_service/social.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace fake_service {

struct ChatMessageEntry {
    std::string id;
    std::string sender;
    std::string text;
    std::string sent_at;
    bool deleted = false;
};

struct Convo {
    std::string id;
    std::vector<std::string> members;        // DIDs, in order
    std::vector<ChatMessageEntry> messages;  // oldest first
    std::int64_t unread_count = 0;           // what every member sees until `unread_of` names them
    // Members' own counts: a message raises the count of every other member,
    // updateRead clears the caller's.
    std::map<std::string, std::int64_t> unread_of = {};

    std::int64_t unread_for(const std::string& did) const {
        const auto found = unread_of.find(did);
        return found == unread_of.end() ? unread_count : found->second;
    }
};

class Chat {
public:
    // `proxy` is the header value every call must carry.
    Chat(Server& server, Sessions& sessions, Social& social, std::string proxy = "did:web:api.bsky.chat#bsky_chat");
    Chat(const Chat&) = delete;
    Chat& operator=(const Chat&) = delete;

    // Conversations are listed in the order they were added.
    void add_convo(Convo convo);
    std::optional<Convo> convo(const std::string& id) const;
    // A message from a member, as if sent through the service; false for a
    // conversation that does not exist.
    bool add_message(const std::string& convo_id, const std::string& sender, const std::string& text);

private:
    boost::json::object convo_json(const Convo& convo, const std::string& viewer) const;
    const ChatMessageEntry& append_locked(Convo& convo, const std::string& sender, const std::string& text);
    bool proxied(const httplib::Request& req, httplib::Response& res) const;
    const Convo* member_convo(const std::string& id, const std::string& did, httplib::Response& res) const;

    Social& social_;
    std::string proxy_;
    mutable std::mutex mutex_;
    std::vector<std::string> order_;
    std::map<std::string, Convo> convos_;
    int serial_ = 0;
    std::chrono::sys_time<std::chrono::milliseconds> last_sent_{};
};

}  // namespace fake_service
