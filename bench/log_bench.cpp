#include <logging/log.hpp>

#include <benchmark/benchmark.h>

// A filtered-out debug line must cost next to nothing: the client logs every
// action at debug level.
static void BM_FilteredDebugLine(benchmark::State& state) {
    for (auto _ : state) {
        logging::debug("quev_client::bluesky", "{} {}", 42, "action");
    }
}
BENCHMARK(BM_FilteredDebugLine);
