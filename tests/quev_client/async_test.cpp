/*
 * Exercises four asynchronous building blocks on their own: a periodic timer, an unbounded
 * channel, a reader-writer lock and a call that moves work off the caller's thread. The timer is
 * handed its time points, so its test does not sleep. The others run coroutines on an io_context,
 * with extra threads or a pool where crossing threads is the point. Several tests depend on when a
 * guard or a channel end is destroyed, so the small scopes around moved objects are part of what
 * is tested.
 */
#include "support.hpp"

#include <quev_client/async/blocking.hpp>
#include <quev_client/async/channel.hpp>
#include <quev_client/async/interval.hpp>
#include <quev_client/async/rw_lock.hpp>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace quev_client {
namespace {

using namespace std::chrono_literals;
using boost::asio::awaitable;
using boost::asio::use_awaitable;

TEST(Interval, FiresAtCreationThenOnItsScheduleAndSkipsMissedTicks) {
    const auto start = Interval::Clock::time_point{} + 1000s;
    Interval interval(start, 3s);
    struct Step {
        // Both at and next are offsets from start. The steps share one Interval, so each depends
        // on the ones before it and their order matters.
        Interval::Clock::duration at;
        bool fires;
        Interval::Clock::duration next;
    };
    const std::vector<Step> steps = {
        {0s, true, 3s},   // due at once
        {0s, false, 3s},  // but only once
        {2999ms, false, 3s},   {3s, true, 6s},   {4s, false, 6s},
        {17500ms, true, 18s},  // four ticks missed: one fires, the schedule stays on multiples of 3 s
        {17900ms, false, 18s}, {18s, true, 21s}, {21001ms, true, 24s},  // a little late: still one tick
    };
    for (const auto& step : steps) {
        // At 17.5 s the deadline still stands at 6 s, so the ticks at 6, 9, 12 and 15 s are
        // overdue. One poll fires for all four and moves the deadline to 18 s, not to 20.5 s.
        EXPECT_EQ(interval.poll(start + step.at), step.fires) << (step.at / 1ms) << " ms";
        EXPECT_EQ(interval.deadline(), start + step.next) << (step.at / 1ms) << " ms";
    }
}

TEST(Channel, SendsNeverWaitAndArriveInOrder) {
    boost::asio::io_context io;
    auto [tx, rx] = unbounded_channel<int>();
    for (int i = 0; i < 10'000; ++i) ASSERT_TRUE(tx.send(i));  // nobody receives yet
    // The closure is a temporary that dies with this statement, so the coroutine has to finish
    // inside run for its captures to stay valid.
    testing::run(io, [&rx]() -> awaitable<void> {
        for (int i = 0; i < 10'000; ++i) {
            auto item = co_await rx.recv();
            EXPECT_EQ(item, i);
        }
        // tx is still alive here, so recv would wait for more; try_recv reports the empty queue at
        // once.
        EXPECT_EQ(rx.try_recv(), std::nullopt);
    }());
}

TEST(Channel, ReceiveWaitsForSendersOnOtherThreadsAndEndsWhenAllAreGone) {
    boost::asio::io_context io;
    auto [tx, rx] = unbounded_channel<std::string>();
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([tx = tx, p] {
            for (int i = 0; i < 500; ++i) tx.send(std::to_string(p) + ":" + std::to_string(i));
        });  // each thread's copy goes when it ends
    }
    {
        // The original sender has to go as well as the threads' copies. While it lived, the
        // channel would stay open and the receiving loop below would not end.
        auto gone = std::move(tx);
    }
    std::vector<int> next(4, 0);
    std::size_t received = 0;
    testing::run(io, [&]() -> awaitable<void> {
        while (auto item = co_await rx.recv()) {
            // One character is enough for the producer number because there are four producers, 0
            // to 3. For "2:17", p is 2 and next[2] must have reached 17.
            const int p = std::stoi(item->substr(0, 1));
            EXPECT_EQ(*item, std::to_string(p) + ":" + std::to_string(next[p]++));  // per-sender order
            ++received;
        }
    }());
    for (auto& t : producers) t.join();
    EXPECT_EQ(received, 2000u);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
    auto [tx, rx] = unbounded_channel<int>();
    EXPECT_TRUE(tx.send(1));
    {
        // Moving the receiver into this scope destroys it at the closing brace, with the first
        // item still unread.
        auto gone = std::move(rx);
    }
    EXPECT_FALSE(tx.send(2));
}

TEST(Channel, OneWakeupServesSeveralChannels) {
    auto [a_tx, a_rx] = unbounded_channel<int>();
    auto [b_tx, b_rx] = unbounded_channel<int>();
    auto wakeup = std::make_shared<Wakeup>();
    a_rx.notify_on(wakeup);
    b_rx.notify_on(wakeup);
    boost::asio::io_context io;
    testing::run(io, [&]() -> awaitable<void> {
        co_await wakeup->wait();  // the switch itself raises it, so nothing queued before is missed
        std::thread([b_tx = b_tx] { b_tx.send(7); }).detach();
        // A wakeup does not say which channel raised it, so b is tried again after each one.
        // Trying before waiting also catches an item that has already arrived.
        std::optional<int> got;
        while (!(got = b_rx.try_recv())) co_await wakeup->wait();
        EXPECT_EQ(got, 7);
        EXPECT_EQ(a_rx.try_recv(), std::nullopt);
    }());
}

TEST(RwLock, ReadersShareWritersWaitAndOrderIsKept) {
    boost::asio::io_context io;
    RwLock<std::vector<std::string>> lock;
    // A plain vector is enough, since the coroutines that append to it share one io_context.
    std::vector<std::string> events;
    testing::run(io, [&]() -> awaitable<void> {
        auto first = co_await lock.read();
        auto second = co_await lock.read();  // a second reader gets in at once
        auto ex = co_await boost::asio::this_coro::executor;
        boost::asio::co_spawn(
            ex,
            [&]() -> awaitable<void> {
                auto w = co_await lock.write();
                w->push_back("written");
                events.push_back("writer");
            },
            boost::asio::detached);
        boost::asio::co_spawn(
            ex,
            [&]() -> awaitable<void> {
                // Seeing size 1 proves the order: a reader let in ahead of the waiting writer
                // would find the vector empty.
                auto r = co_await lock.read();  // queued behind the writer
                events.push_back("late reader saw " + std::to_string(r->size()));
            },
            boost::asio::detached);
        co_await boost::asio::post(use_awaitable);  // both are queued now
        {
            auto drop = std::move(first);
        }
        events.push_back("one reader left");
        // Yields so that a writer let in too early would show up between the two events. It must
        // not run yet, because second still holds the lock.
        co_await boost::asio::post(use_awaitable);
        {
            auto drop = std::move(second);
        }
        // Comes before "writer" in the expected order, so releasing the last read guard must not
        // run the waiting writer on the spot.
        events.push_back("both readers left");
        co_return;
    }());
    io.run();
    const std::vector<std::string> expected = {"one reader left", "both readers left", "writer", "late reader saw 1"};
    EXPECT_EQ(events, expected);
}

TEST(RwLock, WritersExcludeEachOtherAcrossThreads) {
    boost::asio::thread_pool pool(4);
    RwLock<long> counter(0);
    std::vector<std::future<void>> done;
    for (int t = 0; t < 8; ++t) {
        done.push_back(boost::asio::co_spawn(
            pool,
            [&]() -> awaitable<void> {
                for (int i = 0; i < 1000; ++i) {
                    auto w = co_await counter.write();
                    // Reading, yielding and then writing back would lose an increment if two
                    // writers were ever inside together, and the total would fall short of 8 x
                    // 1000. The guard is held across the suspension, after which the coroutine may
                    // continue on another pool thread.
                    const long seen = *w;
                    co_await boost::asio::post(boost::asio::use_awaitable);  // give others a chance to break in
                    *w = seen + 1;
                }
            },
            boost::asio::use_future));
    }
    // get waits for each coroutine and rethrows what it threw, so the total is read after the last
    // write.
    for (auto& f : done) f.get();
    boost::asio::io_context io;
    testing::run(io, [&]() -> awaitable<void> {
        auto total = co_await counter.read();
        EXPECT_EQ(*total, 8000);
    }());
}

TEST(Blocking, WorkRunsOffTheCallersThreadAndResumesThere) {
    boost::asio::io_context io;
    testing::run(io, []() -> awaitable<void> {
        const auto caller = std::this_thread::get_id();
        const auto worker = co_await spawn_blocking([] { return std::this_thread::get_id(); });
        EXPECT_NE(worker, caller);
        EXPECT_EQ(std::this_thread::get_id(), caller);
    }());
}

}  // namespace
}  // namespace quev_client
