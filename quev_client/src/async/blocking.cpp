/*
 * Gives every caller the same two-thread pool, created on first use.
 */
#include <quev_client/async/blocking.hpp>

namespace quev_client {

boost::asio::thread_pool& blocking_pool() {
    static boost::asio::thread_pool pool(2);
    return pool;
}

}  // namespace quev_client
