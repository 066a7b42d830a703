# Two entry points: `make run` builds and starts the client, `make test`
# builds and runs every test. Both install what they need first.

JOBS      ?= $(shell nproc)
# Relative paths in ccache's keys, so every clone of the project shares one cache.
export CCACHE_BASEDIR ?= $(CURDIR)
TEST_DIR  := build/test
RUN_DIR   := build/release
BENCH_DIR := build/release

.PHONY: all setup run test test-tsan bench build-test build-release fuzz

all: build-release

setup:
	@scripts/setup.sh

$(TEST_DIR)/build.ninja:
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUEV_SANITIZE=ON -DQUEV_BUILD_BENCH=OFF

$(RUN_DIR)/build.ninja:
	cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUEV_BUILD_TESTS=OFF

build-test: setup $(TEST_DIR)/build.ninja
	cmake --build $(TEST_DIR) -j $(JOBS)

build-release: setup $(RUN_DIR)/build.ninja
	cmake --build $(RUN_DIR) -j $(JOBS)

run: build-release
	$(RUN_DIR)/src/bin/quev/quev $(ARGS)

# Every test: unit, protocol (fake service on 127.0.0.1), window tests under
# Xvfb, keychain tests against a real Secret Service in a private D-Bus session.
test: build-test
	scripts/run-tests.sh $(TEST_DIR) -j $(JOBS) $(CTEST_ARGS)

# The protocol and client suites under ThreadSanitizer, in a build of their own
# (build/tsan). Apart from `test`: the build alone costs about half an hour of
# processor time from a cold cache. Any report fails the test that made it.
TSAN_DIR := build/tsan
$(TSAN_DIR)/build.ninja:
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUEV_SANITIZE=thread -DQUEV_BUILD_BENCH=OFF

test-tsan: setup $(TSAN_DIR)/build.ninja
	cmake --build $(TSAN_DIR) -j $(JOBS) --target atproto_tests quev_client_tests
	TSAN_OPTIONS="$${TSAN_OPTIONS:-second_deadlock_stack=1}" \
	  ctest --test-dir $(TSAN_DIR) -L '^(atproto|quev_client)$$' -j $(JOBS) --output-on-failure --no-tests=error $(CTEST_ARGS)

# Every benchmark (3 interleaved repetitions), then each performance goal with
# its figure, its anchor and whether it is met. BENCH_ARGS go to the benchmark
# binary (e.g. --benchmark_filter=Chat); GOALS_ARGS to bench/goals.py
# (e.g. --no-startup).
bench: build-release
	bench/goals.py $(BENCH_DIR) $(GOALS_ARGS) -- $(BENCH_ARGS)

# Each fuzz target for FUZZ_SECONDS under libFuzzer (clang), or only those in
# FUZZ_TARGETS (session_file xrpc_json lexicon region syntax).
FUZZ_DIR     := build/fuzz
FUZZ_SECONDS ?= 60
fuzz:
	scripts/fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The client against a seeded local network with a chat service; prints the account to sign on
# with. DEMO_ARGS=--no-client starts only the world. See tools/demo/demo.sh.
.PHONY: demo
demo:
	tools/demo/demo.sh $(DEMO_ARGS)
