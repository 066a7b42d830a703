#pragma once
// Runs coroutines to completion: no sleeps, the context returns once every
// awaited operation has completed.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace net_test {

template <typename T>
T run(boost::asio::awaitable<T> task) {
    // A context of its own, torn down on return while a transport thread may
    // still be on its way out of posting the last completion: the teardown
    // must be safe then.
    boost::asio::io_context io;
    std::optional<T> out;
    boost::asio::co_spawn(io, std::move(task), [&](std::exception_ptr e, T value) {
        if (e) std::rethrow_exception(e);
        out = std::move(value);
    });
    io.run();
    return std::move(*out);
}

// Runs every task concurrently on a pool of `threads` and gives the results
// in task order.
template <typename T>
std::vector<T> run_all(std::vector<boost::asio::awaitable<T>> tasks, int threads) {
    boost::asio::thread_pool pool(static_cast<std::size_t>(threads));
    std::vector<std::optional<T>> out(tasks.size());
    std::exception_ptr failure;
    std::mutex mutex;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        boost::asio::co_spawn(pool, std::move(tasks[i]), [&, i](std::exception_ptr e, T value) {
            std::lock_guard lock(mutex);
            if (e) failure = e;
            out[i] = std::move(value);
        });
    }
    pool.join();
    if (failure) std::rethrow_exception(failure);
    std::vector<T> results;
    for (auto& r : out) results.push_back(std::move(*r));
    return results;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string service_fixture(const std::string& name) {
    return read_file(std::string(QUEV_TEST_FIXTURES) + "/service/" + name);
}

}  // namespace net_test
