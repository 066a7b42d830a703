#pragma once
// A wake-up signal for one waiting coroutine, safe to raise from any thread.
// A signal raised while nobody waits is kept, so a wake is never lost between
// a waiter's last look at its sources and its wait.

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <functional>
#include <mutex>
#include <utility>

namespace quev_client {

namespace detail {
// A completion handler as a callable that may run once from any thread; the
// handler then runs on its own executor, which counts as busy until then.
template <typename Handler>
std::move_only_function<void()> post_back(Handler handler) {
    auto work = boost::asio::prefer(boost::asio::get_associated_executor(handler),
                                    boost::asio::execution::outstanding_work.tracked);
    return [handler = std::move(handler), work = std::move(work)]() mutable {
        // The busy mark travels with the handler and ends on the handler's own
        // thread: dropped here, it could outlive its io_context.
        auto target = boost::asio::prefer(work, boost::asio::execution::outstanding_work.untracked);
        boost::asio::post(target, [handler = std::move(handler), work = std::move(work)]() mutable {
            std::move(handler)();
        });
    };
}
}  // namespace detail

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
                auto done = detail::post_back(std::move(handler));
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
