#pragma once
// A wake-up signal for one waiting coroutine, safe to raise from any thread.
// A signal raised while nobody waits is kept, so a wake is never lost between
// a waiter's last look at its sources and its wait.

#include <atproto/async.hpp>

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <functional>
#include <mutex>
#include <utility>

namespace quev_client {

class Wakeup {
public:
    void notify() {
        std::move_only_function<void()> waiter;
        {
            std::lock_guard lock(mutex_);
            if (waiter_) {
                waiter = std::exchange(waiter_, nullptr);
            } else {
                pending_ = true;
            }
        }
        if (waiter) waiter();
    }

    // Completes at once when a signal is pending (and takes it), else at the next one.
    boost::asio::awaitable<void> wait() {
        return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void()>(
            [this](auto handler) {
                auto done = atproto::post_back(std::move(handler));
                std::unique_lock lock(mutex_);
                if (std::exchange(pending_, false)) {
                    lock.unlock();
                    done();
                } else {
                    waiter_ = std::move(done);
                }
            },
            boost::asio::use_awaitable);
    }

private:
    std::mutex mutex_;
    bool pending_ = false;
    std::move_only_function<void()> waiter_;
};

}  // namespace quev_client
