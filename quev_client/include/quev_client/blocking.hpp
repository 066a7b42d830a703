#pragma once
// Blocking work (file-system calls) runs on a pool of its own, so it never
// holds up the runtime's worker threads.

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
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
            auto home = boost::asio::prefer(boost::asio::get_associated_executor(handler),
                                            boost::asio::execution::outstanding_work.tracked);
            boost::asio::post(blocking_pool(), [work = std::move(work), handler = std::move(handler),
                                                home = std::move(home)]() mutable {
                // The busy mark of `home` ends on its own thread, with the handler (see post_back).
                auto target = boost::asio::prefer(home, boost::asio::execution::outstanding_work.untracked);
                boost::asio::post(target, [handler = std::move(handler), result = work(),
                                           home = std::move(home)]() mutable {
                    std::move(handler)(std::move(result));
                });
            });
        },
        boost::asio::use_awaitable, std::move(work));
}

}  // namespace quev_client
