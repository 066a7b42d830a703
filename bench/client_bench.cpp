// The session stream's throughput: results of 10,000 concurrent action tasks
// travelling through the result channel and the stream to its consumer.

#include <quev_client/session_stream.hpp>

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using boost::asio::awaitable;
namespace bluesky = quev_client::bluesky;

// Each LikePost answers with one result; the ticks' actions answer nothing.
awaitable<void> answer(quev_client::Client, quev_client::MessageTx message_tx, bluesky::Action action) {
    // Any other kind of action falls through and finishes without a message.
    if (auto* like = std::get_if<bluesky::action::LikePost>(&action)) {
        message_tx.send(bluesky::boxed(bluesky::message::PostLiked{std::move(like->uri), "at://like"}));
    }
    co_return;
}

void BM_SessionStreamResults(benchmark::State& state) {
    constexpr int tasks = 10'000;
    // The session file goes to a directory of its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "quev-bench-XXXXXX").string();
    // `mkdtemp` replaces the X's in place, so `pattern` has to be a writable string. The variable
    // is set before the client connects.
    const std::filesystem::path home = ::mkdtemp(pattern.data());
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);

    // Declared before the stream, so the stream is destroyed first, while the pool still exists.
    boost::asio::thread_pool pool(4);
    // Empty until the coroutine below has a connected client to build it from.
    std::optional<quev_client::SessionStream> stream;
    bluesky::BoxedMessage ready;
    boost::asio::co_spawn(
        pool,
        [&]() -> awaitable<void> {
            quev_client::StreamOptions options{.clock = {}, .run_action = answer};
            auto connected = co_await quev_client::Client::connect_old(0, std::move(options));
            stream.emplace(std::move(connected));
            ready = co_await stream->next();
        },
        boost::asio::use_future)
        .get();
    // The first message has to be `Ready`, as `std::get` throws on any other; it carries the
    // sender for the actions.
    const auto actions = std::get<bluesky::message::Ready>(*ready).sender;

    for (auto _ : state) {
        // The whole batch is sent before the consumer starts, so results can pile up in the
        // meantime.
        for (int i = 0; i < tasks; ++i) actions.send(bluesky::action::LikePost{"at://post"});
        boost::asio::co_spawn(
            pool,
            [&]() -> awaitable<void> {
                // Other messages are taken but not counted. Waiting for as many likes as were sent
                // keeps one iteration's results out of the next.
                for (int received = 0; received < tasks;) {
                    auto item = co_await stream->next();
                    if (std::holds_alternative<bluesky::message::PostLiked>(*item)) ++received;
                }
            },
            boost::asio::use_future)
            .get();
    }
    state.SetItemsProcessed(state.iterations() * tasks);
    std::filesystem::remove_all(home);
}
// The work runs on the pool while this thread blocks in `get`, so its own CPU time would miss most
// of it.
BENCHMARK(BM_SessionStreamResults)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
