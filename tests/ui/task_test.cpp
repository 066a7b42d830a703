/*
 * Checks how tasks turn into messages: the order in chains and batches, awaitables, streams,
 * failures, and the turn in which a message reaches the update. A Fixture boots the scripted
 * daemon with a task, the test drives the runtime, and the app's log shows what arrived and in
 * which order. Without `react` a message leads to no further task, so the log holds the boot
 * task's messages alone. Gate and gated() hold an awaitable back, which lets a test check order
 * without relying on timing.
 */
#include "script_app.hpp"

#include <logging/log.hpp>
#include <logging/sinks.hpp>

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <stdexcept>

namespace {

using script::App;
using script::Msg;
using script::Task;
using Strings = std::vector<std::string>;
namespace asio = boost::asio;

// Holds an awaitable on a pool thread until the test opens it. Destroyed
// before the runtime, so a failing test never leaves the pool blocked.
class Gate {
public:
    ~Gate() { open(); }
    void open() {
        // The exchange lets the promise be set just once: a second set_value() would throw, and
        // the destructor calls open() again after a test has done so.
        if (!opened_.exchange(true)) promise_.set_value();
    }
    // Blocks the calling thread instead of suspending the coroutine, so the thread stays occupied
    // until open().
    void wait() { future_.wait(); }

private:
    std::atomic<bool> opened_{false};
    std::promise<void> promise_;
    // Initialized from `promise_`, so it must be declared after it.
    std::shared_future<void> future_ = promise_.get_future().share();
};

// An awaitable yielding `text` once `gate` (if any) is open.
Task gated(Gate* gate, std::string text, std::atomic<bool>* started = nullptr) {
    return Task::perform([gate, text, started]() -> asio::awaitable<Msg> {
        // Set before the wait, so the flag tells that the awaitable has begun, not that it has
        // finished.
        if (started) started->store(true);
        if (gate) gate->wait();
        co_return text;
    });
}

// Boots with `first`, then runs until idle.
struct Fixture {
    explicit Fixture(std::function<Task(App&)> first) : rt(script::daemon(App{}, std::move(first))) {}
    const Strings& log() { return rt.state().log; }
    script::Runtime rt;
};

TEST(Task, ReadyMessagesChainedAndBatchedArriveThroughUpdate) {
    struct Case {
        const char* name;
        std::function<Task()> make;
        Strings expected;
    };
    // An empty task adds no message and does not stop a chain. Mapping a chain reaches the
    // messages of both its parts, hence "a!" and "b!".
    const Case cases[] = {
        {"none", [] { return Task::none(); }, {}},
        {"ready", [] { return Task::done("a"); }, {"a"}},
        {"chain keeps order",
         [] { return Task::done("a").then(Task::done("b")).then(Task::done("c")); },
         {"a", "b", "c"}},
        {"batch yields all", [] { return Task::batch(Task::done("a"), Task::done("b")); }, {"a", "b"}},
        {"empty batch", [] { return Task::batch(std::vector<Task>{}); }, {}},
        {"map", [] { return Task::done("a").then(Task::done("b")).map([](Msg m) { return m + "!"; }); }, {"a!", "b!"}},
        {"none in a chain", [] { return Task::none().then(Task::done("b")).then(Task::none()); }, {"b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f([&](App&) { return c.make(); });
        ASSERT_TRUE(f.rt.run_until_idle());
        EXPECT_EQ(f.log(), c.expected);
    }
}

TEST(Task, ChainStartsTheSecondOnlyAfterTheFirstEnded) {
    Gate gate;
    std::atomic<bool> second_started{false};
    Fixture f([&](App&) { return gated(&gate, "first").then(gated(nullptr, "second", &second_started)); });
    // The first awaitable still waits at the gate when this returns, so a started second one would
    // mean that the chain had not waited.
    f.rt.settle();
    EXPECT_FALSE(second_started.load());
    EXPECT_TRUE(f.log().empty());
    gate.open();
    ASSERT_TRUE(f.rt.run_until_idle());
    EXPECT_TRUE(second_started.load());
    EXPECT_EQ(f.log(), (Strings{"first", "second"}));
}

TEST(Task, BatchRunsItsTasksAtOnceAndEndsWhenAllHaveEnded) {
    Gate gate;
    Fixture f(
        [&](App&) { return Task::batch(gated(&gate, "slow"), gated(nullptr, "fast")).then(Task::done("after")); });
    // The fast one finishes while the slow one still waits.
    ASSERT_TRUE(f.rt.run_until([&] { return !f.log().empty(); }));
    // "after" is missing as well: the batch has not ended while its slow task waits.
    EXPECT_EQ(f.log(), (Strings{"fast"}));
    gate.open();
    ASSERT_TRUE(f.rt.run_until_idle());
    EXPECT_EQ(f.log(), (Strings{"fast", "slow", "after"}));
}

// A sequence of numbers handed out from a pool thread.
struct Numbers {
    int next_value = 1;
    int last = 3;
    asio::awaitable<std::optional<int>> next() {
        // Posting to its own executor suspends the coroutine and resumes it from there, so an item
        // is not returned synchronously.
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        // The empty optional ends the stream, and `last` itself is still handed out: Numbers{10,
        // 11} yields 10, then 11, then ends.
        if (next_value > last) co_return std::nullopt;
        co_return next_value++;
    }
};

TEST(Task, StreamYieldsEveryItemInOrderThenEnds) {
    Fixture f([](App&) {
        auto to_msg = [](int i) { return fmt::format("item {}", i); };
        return Task::run(Numbers{}, to_msg)
            .then(Task::run([]() -> asio::awaitable<Numbers> { co_return Numbers{10, 11}; }, to_msg))
            .then(Task::done("end"));
    });
    ASSERT_TRUE(f.rt.run_until_idle());
    EXPECT_EQ(f.log(), (Strings{"item 1", "item 2", "item 3", "item 10", "item 11", "end"}));
}

TEST(Task, FailingAwaitableIsLoggedAndTheChainGoesOn) {
    logging::ScopedCapture cap;
    Fixture f([](App&) {
        return Task::perform([]() -> asio::awaitable<Msg> {
                   throw std::runtime_error("no route");
                   // Never reached, but it makes the lambda a coroutine; without it the exception
                   // would leave the call itself instead of the awaitable.
                   co_return "never";
               })
            .then(Task::done("next"));
    });
    ASSERT_TRUE(f.rt.run_until_idle());
    EXPECT_EQ(f.log(), (Strings{"next"}));
    EXPECT_TRUE(cap.sink().contains(logging::Level::Error, "ui::task", "task failed: no route"));
}

TEST(Task, AwaitableWithoutResultIsMapped) {
    std::atomic<bool> ran{false};
    Fixture f([&](App&) {
        return Task::perform(
            [&]() -> asio::awaitable<void> {
                ran = true;
                co_return;
            },
            [] { return Msg("done"); });
    });
    ASSERT_TRUE(f.rt.run_until_idle());
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(f.log(), (Strings{"done"}));
}

TEST(Task, MessageFromATaskArrivesInALaterTurnNeverReentrantly) {
    App app;
    app.react = [](App& a, const Msg& m) -> Task {
        // Record how many views were built before each update.
        a.log.back() += fmt::format(" after {} views", a.views);
        // The update logged a copy before calling `react`, so the suffix added above changes the
        // log entry while `m` keeps its bare text.
        if (m == "a") return Task::batch(Task::done("b"), Task::done("c"));
        if (m.starts_with("b")) return Task::done("d");
        return {};
    };
    // The window is opened first because views are built per window, and without one there would
    // be nothing to count. Its "opened" message is log entry 0, followed by a, b, c and d.
    script::Runtime rt(script::daemon(
        std::move(app), [](App& a) { return script::open(a, script::sized(50, 50)).then(Task::done("a")); }));
    ASSERT_TRUE(rt.run_until_idle());
    const auto& s = rt.state();
    EXPECT_FALSE(s.reentered);
    // Entries look like "a after 1 views". The helper below skips the six characters of "after ",
    // and stoi stops at the space behind the number.
    ASSERT_EQ(s.log.size(), 5u);
    // Each update's messages wait for the turn after it, whose views come first.
    auto views_before = [&](std::size_t i) { return std::stoi(s.log[i].substr(s.log[i].rfind("after ") + 6)); };
    EXPECT_LT(views_before(1), views_before(2));  // a, then b and c together
    EXPECT_EQ(views_before(2), views_before(3));
    EXPECT_LT(views_before(3), views_before(4));  // d after b's turn
    EXPECT_TRUE(s.log[4].starts_with("d "));
}

}  // namespace
