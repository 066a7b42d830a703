#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a given
# time, its corpus growing in the build directory (the seeds in the tree are
# only read). Usage: scripts/fuzz.sh BUILD_DIR SECONDS [TARGET...]
# Findings land in BUILD_DIR/findings; the last lines of each log give the
# number of executions.
set -euo pipefail

dir=${1:?build directory}
seconds=${2:?seconds per target}
shift 2
# clang-14 cannot compile libstdc++ 12's std::expected; Debian 12 has clang-16.
missing=()
for p in clang-16 libfuzzer-16-dev libclang-rt-16-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
if ((${#missing[@]} > 0)); then
    sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
cc=$(command -v clang-16)
cxx=$(command -v clang++-16)
# libstdc++ 12 offers std::expected only to compilers that announce C++20 concepts in full.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -Wno-macro-redefined -D__cpp_concepts=202002L"

if [[ ! -f $dir/build.ninja ]]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUEV_FUZZ=ON -DQUEV_BUILD_BENCH=OFF \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
fi

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    mapfile -t targets < <(cut -d' ' -f1 "$dir/fuzz-seeds.txt")
fi
cmake --build "$dir" -j "${FUZZ_JOBS:-3}" --target "${targets[@]/#/fuzz_}"

mkdir -p "$dir/findings"
for name in "${targets[@]}"; do
    read -r -a seeds < <(grep "^$name " "$dir/fuzz-seeds.txt" | cut -d' ' -f2-)
    mkdir -p "$dir/corpus/$name"
    echo "== $name: ${seconds}s"
    "$dir/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$dir/findings/$name-" "$dir/corpus/$name" "${seeds[@]}" >"$dir/$name.log" 2>&1 ||
        { echo "finding in $name: see $dir/$name.log"; exit 1; }
    grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$dir/$name.log" | tail -2
done
