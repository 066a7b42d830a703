#pragma once
// Small bridges between other threads and coroutines on Asio executors.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace atproto {

// Wraps a completion handler into a callable that may be invoked once from any
// thread; the handler then runs on its own executor, which counts as busy
// until then (so its io_context does not run out of work meanwhile).
template <typename T, typename Handler>
std::move_only_function<void(T)> post_back(Handler handler) {
    auto work = boost::asio::prefer(boost::asio::get_associated_executor(handler),
                                    boost::asio::execution::outstanding_work.tracked);
    return [handler = std::move(handler), work = std::move(work)](T value) mutable {
        // The busy mark travels with the handler and ends on the handler's own
        // thread: dropped on the calling thread, it could outlive its io_context.
        auto target = boost::asio::prefer(work, boost::asio::execution::outstanding_work.untracked);
        boost::asio::post(target, [handler = std::move(handler), value = std::move(value),
                                   work = std::move(work)]() mutable { std::move(handler)(std::move(value)); });
    };
}

// A value produced once and awaited by any number of coroutines, on any
// executors: the first caller does the work, later ones join it.
template <typename T>
class SharedResult {
public:
    void set(T value) {
        std::vector<std::move_only_function<void(T)>> waiters;
        {
            std::lock_guard lock(mutex_);
            value_ = std::move(value);
            waiters.swap(waiters_);
        }
        for (auto& waiter : waiters) {
            waiter(*value_);
        }
    }

    boost::asio::awaitable<T> wait() {
        return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(T)>(
            [this](auto handler) {
                auto done = post_back<T>(std::move(handler));
                std::unique_lock lock(mutex_);
                if (value_) {
                    lock.unlock();
                    done(*value_);
                } else {
                    waiters_.push_back(std::move(done));
                }
            },
            boost::asio::use_awaitable);
    }

private:
    std::mutex mutex_;
    std::optional<T> value_;  // never changes once set
    std::vector<std::move_only_function<void(T)>> waiters_;
};

}  // namespace atproto
