#!/usr/bin/env bash
# Runs ctest in a build directory inside a virtual X display and a private
# D-Bus session, so window and keychain tests never touch the user's desktop.
# The display never resets: one resetting after its last client left refuses
# the next for a moment, which fails whichever test connects then.
set -euo pipefail
build_dir=$1
shift
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# ctest stops the local network after its tests; this catches runs cut short.
trap '"$(dirname "$0")/../tests/integration/stop.sh" "$build_dir/devnet"' EXIT
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  dbus-run-session -- ctest --test-dir "$build_dir" --output-on-failure --no-tests=error "$@"
