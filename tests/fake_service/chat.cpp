/*
 * Answers the chat.bsky.convo calls from conversations held in memory, which tests fill through
 * the add methods. A call passes the session check, then the proxy header check, and then its
 * handler looks up the conversation and writes JSON built by the helpers here. One mutex guards
 * the conversations, their order, the serial number and the last send time; the private helpers
 * that touch conversations take no lock and rely on the caller's. Messages sent over HTTP and
 * those added by a test go through the same append step, so unread counts and timestamps follow
 * the same rules.
 */
#include "fake_service/chat.hpp"

#include "fake_service/xrpc.hpp"

#include <httplib.h>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace fake_service {

namespace bj = boost::json;

namespace {

// A deleted message keeps its id, sender and time but leaves its text out of the answer, even
// though the entry may still hold it.
bj::object message_json(const ChatMessageEntry& message) {
    if (message.deleted) {
        return bj::object{{"$type", "chat.bsky.convo.defs#deletedMessageView"},
                          {"id", message.id},
                          {"rev", "rev"},
                          {"sender", bj::object{{"did", message.sender}}},
                          {"sentAt", message.sent_at}};
    }
    return bj::object{{"$type", "chat.bsky.convo.defs#messageView"},
                      {"id", message.id},
                      {"rev", "rev"},
                      {"text", message.text},
                      {"sender", bj::object{{"did", message.sender}}},
                      {"sentAt", message.sent_at}};
}

// A missing key and a value of another type both read as an empty string, so handlers need no
// separate type check.
std::string string_at(const bj::object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

}  // namespace

// The handlers registered here capture this object and run on the server's threads, so the server
// has to stop before the Chat is destroyed.
Chat::Chat(Server& server, Sessions& sessions, Social& social, std::string proxy)
    : social_(social), proxy_(std::move(proxy)) {
    auto& http = server.http();
    // Authorised and proxied to this service; the handler runs with the caller's DID.
    auto caller = [this, &sessions](Sessions::AuthorizedHandler handler) {
        return sessions.authorized([this, handler = std::move(handler)](
                                       const httplib::Request& req, httplib::Response& res, const std::string& did) {
            // A refused call has already been answered by the header check, so the handler must
            // not run and write a second reply.
            if (proxied(req, res)) handler(req, res, did);
        });
    };
    http.Get(xrpc_path("chat.bsky.convo.listConvos"),
             caller([this](const httplib::Request& req, httplib::Response& res, const std::string& did) {
                 // Held until the reply is built, because the list below stores pointers into the
                 // map and a test may replace a conversation meanwhile.
                 std::lock_guard lock(mutex_);
                 std::vector<const Convo*> mine;
                 for (const auto& id : order_) {
                     const Convo& c = convos_.at(id);
                     if (std::ranges::find(c.members, did) != c.members.end()) mine.push_back(&c);
                 }
                 auto window = page_window(req, res, mine.size());
                 // Without a window the handler ends and adds no reply of its own.
                 if (!window) return;
                 bj::array convos;
                 for (std::size_t i = window->begin; i < window->end; ++i) convos.push_back(convo_json(*mine[i], did));
                 bj::object body{{"convos", std::move(convos)}};
                 if (window->cursor) body["cursor"] = *window->cursor;
                 reply_json(res, body);
             }));
    http.Get(xrpc_path("chat.bsky.convo.getConvo"),
             caller([this](const httplib::Request& req, httplib::Response& res, const std::string& did) {
                 std::lock_guard lock(mutex_);
                 if (const Convo* c = member_convo(req.get_param_value("convoId"), did, res)) {
                     reply_json(res, bj::object{{"convo", convo_json(*c, did)}});
                 }
             }));
    http.Get(xrpc_path("chat.bsky.convo.getConvoForMembers"),
             caller([this](const httplib::Request& req, httplib::Response& res, const std::string& did) {
                 // The caller comes first and repeats are dropped: when A asks for B, A and B, the
                 // result is {A, B}. Naming only oneself leaves one member and is refused below.
                 std::vector<std::string> members{did};
                 const auto range = req.params.equal_range("members");
                 for (auto it = range.first; it != range.second; ++it) {
                     if (std::ranges::find(members, it->second) == members.end()) members.push_back(it->second);
                 }
                 if (members.size() < 2)
                     return reply_error(res, 400, "InvalidRequest", "Error: members must not be empty");
                 std::lock_guard lock(mutex_);
                 // Order does not matter, so {A, B} finds a conversation stored as {B, A}, but one
                 // with a further member C is not a match.
                 auto same = [&](const Convo& c) { return std::ranges::is_permutation(c.members, members); };
                 for (const auto& id : order_) {
                     if (same(convos_.at(id)))
                         return reply_json(res, bj::object{{"convo", convo_json(convos_.at(id), did)}});
                 }
                 // The serial number is shared with sent messages, so the ids of both kinds draw
                 // on one sequence: convo-new-1 may be followed by msg-sent-2.
                 Convo created{fmt::format("convo-new-{}", ++serial_), members, {}, 0};
                 // The id is copied into the order before the next line moves the conversation
                 // into the map.
                 order_.push_back(created.id);
                 auto& stored = convos_.emplace(created.id, std::move(created)).first->second;
                 reply_json(res, bj::object{{"convo", convo_json(stored, did)}});
             }));
    http.Get(xrpc_path("chat.bsky.convo.getMessages"),
             caller([this](const httplib::Request& req, httplib::Response& res, const std::string& did) {
                 std::lock_guard lock(mutex_);
                 const Convo* c = member_convo(req.get_param_value("convoId"), did, res);
                 if (!c) return;
                 auto window = page_window(req, res, c->messages.size());
                 if (!window) return;
                 bj::array messages;  // newest first
                 for (std::size_t i = window->begin; i < window->end; ++i) {
                     // The store is oldest first and the window counts from the newest: with 5
                     // messages, window 0 to 2 gives indexes 4 and 3.
                     messages.push_back(message_json(c->messages[c->messages.size() - 1 - i]));
                 }
                 bj::object body{{"messages", std::move(messages)}};
                 if (window->cursor) body["cursor"] = *window->cursor;
                 reply_json(res, body);
             }));
    http.Post(xrpc_path("chat.bsky.convo.sendMessage"),
              caller([this](const httplib::Request& req, httplib::Response& res, const std::string& did) {
                  auto body = json_body(req, res);
                  if (!body) return;
                  const auto* message = body->if_contains("message");
                  if (!message || !message->is_object())
                      return reply_error(res, 400, "InvalidRequest", "message required");
                  std::lock_guard lock(mutex_);
                  const Convo* c = member_convo(string_at(*body, "convoId"), did, res);
                  if (!c) return;
                  // The membership check returns a const pointer, so the entry is fetched again
                  // for writing. It cannot be missing, as the same lock has been held since it was
                  // found.
                  auto& stored = convos_.at(c->id);
                  reply_json(res, message_json(append_locked(stored, did, string_at(message->get_object(), "text"))));
              }));
    http.Post(xrpc_path("chat.bsky.convo.updateRead"),
              caller([this](const httplib::Request& req, httplib::Response& res, const std::string& did) {
                  auto body = json_body(req, res);
                  if (!body) return;
                  std::lock_guard lock(mutex_);
                  const Convo* c = member_convo(string_at(*body, "convoId"), did, res);
                  if (!c) return;
                  auto& stored = convos_.at(c->id);
                  // Stored as an explicit zero. Erasing the entry would bring back the
                  // conversation's shared unread_count.
                  stored.unread_of[did] = 0;
                  reply_json(res, bj::object{{"convo", convo_json(stored, did)}});
              }));
}

void Chat::add_convo(Convo convo) {
    std::lock_guard lock(mutex_);
    // An id enters the order once, so replacing a conversation keeps its place in the listing.
    if (!convos_.contains(convo.id)) order_.push_back(convo.id);
    convos_.insert_or_assign(convo.id, std::move(convo));
}

std::optional<Convo> Chat::convo(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto found = convos_.find(id);
    if (found == convos_.end()) return std::nullopt;
    // A copy, so a test can inspect it after the lock is released while calls go on changing the
    // original.
    return found->second;
}

bool Chat::add_message(const std::string& convo_id, const std::string& sender, const std::string& text) {
    std::lock_guard lock(mutex_);
    const auto found = convos_.find(convo_id);
    if (found == convos_.end()) return false;
    append_locked(found->second, sender, text);
    return true;
}

// The caller must hold the mutex, which is not recursive. The returned reference points into the
// message vector and lasts only until the next append or replacement, so use it under the same
// lock.
const ChatMessageEntry& Chat::append_locked(Convo& convo, const std::string& sender, const std::string& text) {
    for (const auto& member : convo.members) {
        // A member's first raise starts from the shared count: with unread_count 3 and no entry of
        // their own, it becomes 4. The sender's count stays as it was.
        if (member != sender) convo.unread_of[member] = convo.unread_for(member) + 1;
    }
    // Stamped with the time it was sent, as the service does, and after the one sent
    // before: a sent message is the newest.
    auto at = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    // Two sends in the same millisecond, or a clock set back, would tie or reverse the order. If
    // the last one was at .500 and the clock still says .500, this one gets .501. The last time is
    // shared by all conversations.
    if (at <= last_sent_) at = last_sent_ + std::chrono::milliseconds(1);
    last_sent_ = at;
    // Written field by field: a time point formats its seconds whole.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(at);
    // The remainder is 0 to 999 milliseconds and is padded to three digits, so 7 is written as
    // .007.
    const auto stamp = fmt::format("{:%FT%T}.{:03}Z", seconds, (at - seconds).count());
    convo.messages.push_back({fmt::format("msg-sent-{}", ++serial_), sender, text, stamp});
    return convo.messages.back();
}

// The header must match in full. On false the 400 has been written, and the caller only has to
// return.
bool Chat::proxied(const httplib::Request& req, httplib::Response& res) const {
    if (req.get_header_value("atproto-proxy") == proxy_) return true;
    reply_error(res, 400, "InvalidRequest", "Chat calls must be proxied to the chat service");
    return false;
}

// An unknown id and a conversation the caller is not in get the same error. On null the reply is
// already written; otherwise the pointer is good only while the caller holds the mutex.
const Convo* Chat::member_convo(const std::string& id, const std::string& did, httplib::Response& res) const {
    const auto found = convos_.find(id);
    if (found == convos_.end() || std::ranges::find(found->second.members, did) == found->second.members.end()) {
        reply_error(res, 400, "InvalidConvo", "Convo not found");
        return nullptr;
    }
    return &found->second;
}

// The viewer decides only the unread count; the rest is the same for every member. Call with the
// mutex held.
bj::object Chat::convo_json(const Convo& convo, const std::string& viewer) const {
    bj::array members;
    for (const auto& did : convo.members) {
        // Chat profiles carry no graph viewer state.
        auto profile = social_.profile(did);
        members.push_back(std::move(profile));
    }
    bj::object out{{"id", convo.id}, {"rev", "rev"},         {"members", std::move(members)},
                   {"muted", false}, {"status", "accepted"}, {"unreadCount", convo.unread_for(viewer)}};
    // Left out when there are no messages. A deleted last message still appears, in its deleted
    // form.
    if (!convo.messages.empty()) out["lastMessage"] = message_json(convo.messages.back());
    return out;
}

}  // namespace fake_service
