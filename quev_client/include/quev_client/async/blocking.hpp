#pragma once
// Blocking work (file-system calls) runs on a pool of its own, so it never
// holds up the runtime's worker threads.

#include <atproto/async.hpp>

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <type_traits>
#include <utility>

namespace quev_client {

// The process's pool for blocking work, started on first use.
boost::asio::thread_pool& blocking_pool();

// Runs `work` on the blocking pool; the awaiting coroutine resumes on its own
// executor with the result.
template <typename F, typename R = std::invoke_result_t<F&>>
boost::asio::awaitable<R> spawn_blocking(F work) {
    return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(R)>(
        [](auto handler, F work) {
            boost::asio::post(
                blocking_pool(),
                [work = std::move(work), done = atproto::post_back<R>(std::move(handler))]() mutable { done(work()); });
        },
        boost::asio::use_awaitable, std::move(work));
}

}  // namespace quev_client
