/*
 * Builds the client results that the Buddy List reacts to, already wrapped as application
 * messages, and fixes the time they are measured against. A test gives FixedClock's function to a
 * List, passes these messages to its update and hands the task it gets back to `run`, which
 * returns the messages the task yields. Nothing here waits or opens a window, so a test sees the
 * complete effect of an update as soon as `run` returns.
 */
#pragma once
// Client results and a fixed clock for the Buddy List tests.

#include <quev_core/buddy_list/list.hpp>
#include <quev_core/message.hpp>

#include <ui/task.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Failed comparisons show messages in their debug form.
namespace quev_core {
// GoogleTest finds PrintTo through the namespace of the argument, so it has to stand in quev_core.
inline void PrintTo(const Message& m, std::ostream* os) { *os << fmt::format("{}", m); }
}  // namespace quev_core

namespace buddy_list_test {

namespace bsky = quev_client::bluesky;
using quev_client::Datetime;
using AppMessage = quev_core::Message;

// The text must be a valid timestamp, as the parse result is dereferenced without a check.
inline Datetime at(std::string_view text) { return *Datetime::parse(text); }

// The instant every test calls "now".
inline const Datetime now = at("2025-03-01T12:00:00Z");
// A negative count gives a time in the future: -600 is 12:10:00Z.
inline Datetime seconds_ago(long s) {
    return Datetime(std::chrono::sys_time<std::chrono::nanoseconds>(now.utc_seconds() - std::chrono::seconds(s)));
}

// A clock that stands where the test puts it.
struct FixedClock {
    Datetime time = now;
    // The function holds a pointer to this clock, so the clock must outlive the List; changes to
    // `time` show at the next call.
    quev_core::buddy_list::Now fn() {
        return [this] { return time; };
    }
};

inline bsky::User user(std::string did, std::string handle, std::optional<std::string> display_name = {}) {
    return {std::move(did), std::move(handle), std::move(display_name)};
}

inline AppMessage buddy_added(bsky::User u, bool mutual = false, Datetime sort_at = at("2024-01-01T00:00:00Z"),
                              std::string list = "Buddies") {
    return quev_core::client(
        bsky::message::BuddyAdded{{{"did:plc:me", std::move(list)}, mutual, sort_at, std::move(u)}});
}

inline AppMessage chat_updated(std::string id, std::vector<bsky::User> members, Datetime sort_at,
                               std::uint64_t unread = 0) {
    return quev_core::client(bsky::message::ChatUpdated{{std::move(id), std::move(members), sort_at, unread}});
}

inline AppMessage chat_message(std::string from, Datetime sent) {
    bsky::ChatMessage m;
    m.id = "m1";
    m.chat_id = "c1";
    m.sort_at = sent;
    m.user_id = std::move(from);
    return quev_core::client(bsky::message::NewChatMessage{std::move(m)});
}

inline AppMessage post(std::string author, Datetime created) {
    bsky::FeedMessage p;
    // The id is built while `author` still holds its text; it is moved away below.
    p.id = "at://" + author + "/app.bsky.feed.post/1";
    p.created_at = created;
    p.sort_at = created;
    p.list_id = "Mutuals";
    p.user = user(std::move(author), "someone.test");
    return quev_core::client(bsky::message::NewListMessage{std::move(p)});
}

inline AppMessage new_feed(std::string id, std::string title, Datetime sort_at) {
    return quev_core::client(bsky::message::NewFeed{{std::move(id), std::move(title), sort_at}});
}
inline AppMessage new_list(std::string id, std::string title, Datetime sort_at) {
    return quev_core::client(bsky::message::NewList{{std::move(id), std::move(title), sort_at}});
}

inline AppMessage bl(quev_core::buddy_list::Message m) { return quev_core::message::BuddyList{std::move(m)}; }

// Runs a task that only yields ready messages; what it yields, in order.
class Collect final : public ui::task::Context {
public:
    std::vector<AppMessage> messages;
    // Coroutines are dropped, so a task that needs one would yield nothing here.
    void spawn(boost::asio::awaitable<void>) override {}
    // Runs the work on the spot, which keeps the messages in order and complete when `start`
    // returns.
    void post(std::move_only_function<void()> f) override { f(); }
    void open_window(ui::window::Id, ui::window::Settings, std::function<void()>) override {}
    void close_window(ui::window::Id) override {}
    void drag_window(ui::window::Id) override {}
    void drag_resize_window(ui::window::Id, ui::window::Direction) override {}
    void set_window_level(ui::window::Id, ui::window::Level) override {}
    void request_user_attention(ui::window::Id, std::optional<ui::window::UserAttention>) override {}
    void exit() override {}
    void operate(std::optional<ui::window::Id>, std::function<std::unique_ptr<ui::operation::Operation>()>) override {}
};

inline std::vector<AppMessage> run(ui::Task<AppMessage> task) {
    Collect ctx;
    std::move(task).start(ctx, [&](AppMessage m) { ctx.messages.push_back(std::move(m)); }, [] {});
    return ctx.messages;
}

}  // namespace buddy_list_test
