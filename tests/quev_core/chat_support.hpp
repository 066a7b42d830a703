/*
 * Builds service records from a few strings and drives quev_core tasks to their end on the calling
 * thread. The builders fill the remaining fields with fixed values that tests compare against,
 * such as the "cid-" prefix and the four counts. Probe::run starts a task with a Probe as its
 * context and hands back a Ran with the messages, snaps and attention requests that came in; a
 * task that spawns work or does not end before start returns fails the running test.
 */
#pragma once
// What the chat tests share: records built in one line, and a runtime
// stand-in that runs a window's task at once and records what it asked for.

#include <quev_core/message.hpp>
#include <quev_core/windows/window.hpp>

#include <quev_client/bluesky/message.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quev_core {
// Failures print messages in their debug form.
inline void PrintTo(const Message& m, std::ostream* os) { *os << fmt::format("{}", m); }
}  // namespace quev_core

namespace chat_test {

namespace bluesky = quev_client::bluesky;

// Dereferences the parse result unchecked, so the text must be a valid time.
inline quev_client::Datetime at(std::string_view text) { return *quev_client::Datetime::parse(text); }

inline bluesky::User user(std::string did, std::string handle, std::optional<std::string> name = std::nullopt) {
    return {std::move(did), std::move(handle), std::move(name)};
}

inline bluesky::ChatMessage direct(std::string id, std::string chat, std::string sender, std::string text,
                                   std::string_view time) {
    bluesky::ChatMessage m;
    m.id = std::move(id);
    m.chat_id = std::move(chat);
    m.user_id = std::move(sender);
    m.text = std::move(text);
    m.sort_at = at(time);
    return m;
}

struct PostSeed {
    std::string uri;
    std::string author;  // DID; the handle is the DID with ".test"
    std::string text;
    // A view: the text must outlive the seed. Literals do; a formatted string needs a variable of
    // its own.
    std::string_view time;
    std::optional<std::string> parent{};
    std::optional<std::string> root{};
};

inline bluesky::FeedMessage post(std::string list, const PostSeed& seed) {
    bluesky::FeedMessage m;
    m.id = seed.uri;
    m.cid = "cid-" + seed.uri;
    m.list_id = std::move(list);
    m.sort_at = at(seed.time);
    m.created_at = m.sort_at;
    m.text = seed.text;
    m.user = user(seed.author, seed.author + ".test");
    // Four different numbers, so that a mixed-up label shows.
    m.stats = {.likes = 3, .quotes = 1, .replies = 2, .reposts = 4};
    // Either half makes the post a reply, and the missing one becomes an empty string. The braces
    // take root first, then parent, the reverse of the seed's order.
    if (seed.parent || seed.root)
        m.reply_to = bluesky::FeedMessageReply{seed.root.value_or(""), seed.parent.value_or("")};
    return m;
}

inline quev_core::Message client(bluesky::Message m) { return quev_core::client(std::move(m)); }

// What a task did when run.
struct Ran {
    std::vector<quev_core::Message> messages;
    std::vector<std::pair<std::string, ui::operation::RelativeOffset>> snaps;  // scrollable id, offset
    std::vector<ui::window::Id> attention;

    // The actions among the messages.
    std::vector<bluesky::Action> actions() const {
        std::vector<bluesky::Action> out;
        for (const auto& m : messages) {
            if (const auto* a = std::get_if<quev_core::message::Action>(&m.variant())) out.push_back(a->action);
        }
        return out;
    }
};

// Runs `task` to its end on the spot. Widget operations are offered to a
// scrollable under each of `scroll_ids`, or, given `operate`, run by it (over
// a real widget tree).
class Probe final : public ui::task::Context {
public:
    using Operate = std::function<void(ui::operation::Operation&)>;

    static Ran run(quev_core::Task task, std::vector<std::string> scroll_ids = {}) {
        return run(std::move(task), std::move(scroll_ids), nullptr);
    }
    static Ran run(quev_core::Task task, Operate operate) { return run(std::move(task), {}, std::move(operate)); }

private:
    static Ran run(quev_core::Task task, std::vector<std::string> scroll_ids, Operate operate) {
        Probe probe(std::move(scroll_ids));
        // Set before the start, because operations arrive while the task runs.
        probe.operate_ = std::move(operate);
        // An empty task is not started, so the check on done does not apply to it.
        if (task.is_none()) return {};
        bool done = false;
        // Both callbacks refer to locals of this call, so the task has to end before run returns.
        std::move(task).start(
            probe, [&](quev_core::Message m) { probe.ran_.messages.push_back(std::move(m)); }, [&] { done = true; });
        // ADD_FAILURE and not a fatal assertion, which needs a function returning void; what was
        // gathered is still returned.
        if (!done) ADD_FAILURE() << "the task did not end";
        return std::move(probe.ran_);
    }

public:
    // The work is dropped and not run, so its results will be missing from the Ran too.
    void spawn(boost::asio::awaitable<void>) override { ADD_FAILURE() << "a window task went to the thread pool"; }
    // Runs on the caller's stack, so posted work is finished before start returns.
    void post(std::move_only_function<void()> f) override { f(); }
    void open_window(ui::window::Id, ui::window::Settings, std::function<void()>) override {}
    void close_window(ui::window::Id) override {}
    void drag_window(ui::window::Id) override {}
    void drag_resize_window(ui::window::Id, ui::window::Direction) override {}
    void set_window_level(ui::window::Id, ui::window::Level) override {}
    void request_user_attention(ui::window::Id id, std::optional<ui::window::UserAttention>) override {
        ran_.attention.push_back(id);
    }
    void exit() override {}
    // With operate_ set, the operation runs over the real tree and no snap is recorded. Otherwise
    // each named scrollable is offered a fresh operation, which picks its target by id, so a snap
    // appears under the names it was meant for.
    void operate(std::optional<ui::window::Id>,
                 std::function<std::unique_ptr<ui::operation::Operation>()> make) override {
        if (operate_) return operate_(*make());
        for (const auto& name : scroll_ids_) {
            Scroll scroll(name, ran_);
            const ui::widget::Id id(name);
            make()->scrollable(scroll, &id, {}, {}, {});
        }
    }

private:
    // Records snaps alone; absolute and relative scrolling leave no trace in the Ran.
    struct Scroll final : ui::operation::Scrollable {
        Scroll(std::string n, Ran& r) : name(std::move(n)), ran(r) {}
        void snap_to(ui::operation::RelativeOffset offset) override { ran.snaps.emplace_back(name, offset); }
        void scroll_to(ui::operation::AbsoluteOffset) override {}
        void scroll_by(ui::operation::AbsoluteOffset, const ui::Rectangle&, const ui::Rectangle&) override {}
        std::string name;
        Ran& ran;
    };

    explicit Probe(std::vector<std::string> ids) : scroll_ids_(std::move(ids)) {}

    std::vector<std::string> scroll_ids_;
    Operate operate_;
    Ran ran_;
};

}  // namespace chat_test
