// Completions handed back from other threads, however late they come.

#include <atproto/async.hpp>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace {

using boost::asio::awaitable;

// Awaits a value that another party hands back through `out`.
awaitable<int> handed_back(std::move_only_function<void(int)>& out, std::promise<void>& handed) {
    return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(int)>(
        [&](auto handler) {
            out = atproto::post_back<int>(std::move(handler));
            handed.set_value();
        },
        boost::asio::use_awaitable);
}

struct Waiter {
    std::move_only_function<void(int)> done;
    std::promise<void> handed;
    std::atomic<bool> resumed = false;
    std::shared_ptr<int> frame_alive = std::make_shared<int>();  // handed to the coroutine

    // The second parameter lives in the coroutine's frame, to tell when it is gone.
    static awaitable<void> wait(Waiter& waiter, std::shared_ptr<int>) {
        co_await handed_back(waiter.done, waiter.handed);
        waiter.resumed = true;
    }

    template <typename Context>
    void start(Context& context) {
        boost::asio::co_spawn(context, wait(*this, std::move(frame_alive)), boost::asio::detached);
    }
};

TEST(PostBack, ACompletionAfterItsContextIsGoneDoesNothingAndTheWaiterWasDestroyedWithTheContext) {
    for (const bool pool : {false, true}) {
        SCOPED_TRACE(pool ? "thread_pool" : "io_context");
        Waiter waiter;
        std::weak_ptr<int> frame = waiter.frame_alive;
        {
            std::optional<boost::asio::io_context> io;
            std::optional<boost::asio::thread_pool> threads;
            if (pool) {
                threads.emplace(1);
                waiter.start(*threads);
            } else {
                io.emplace();
                waiter.start(*io);
                io->poll();  // up to the hand-over; the waiter keeps the context busy
            }
            waiter.handed.get_future().wait();
            EXPECT_FALSE(frame.expired());
        }
        EXPECT_TRUE(frame.expired()) << "the waiting coroutine outlived its context";
        std::thread([&] { waiter.done(7); }).join();
        EXPECT_FALSE(waiter.resumed);
    }
}

TEST(PostBack, ACallableDroppedUncalledDestroysTheWaiter) {
    boost::asio::io_context io;
    Waiter waiter;
    std::weak_ptr<int> frame = waiter.frame_alive;
    waiter.start(io);
    io.poll();
    std::thread([&] { waiter.done = nullptr; }).join();
    io.poll();  // the coroutine's frame is released on its own executor
    EXPECT_TRUE(frame.expired());
    EXPECT_FALSE(waiter.resumed);
}

// The handler may run, and the context be torn down, while the completing
// thread is still inside its post: the teardown waits for it.
TEST(PostBack, AContextTornDownRightAfterItsLastCompletionIsSafe) {
    for (int round = 0; round < 200; ++round) {
        Waiter waiter;
        std::thread completer;
        {
            boost::asio::io_context io;
            waiter.start(io);
            completer = std::thread([&waiter, round] {
                waiter.handed.get_future().wait();
                waiter.done(round);
            });
            io.run();
            EXPECT_TRUE(waiter.resumed);
        }  // the completer may still be inside its post here
        completer.join();
    }
}

}  // namespace
