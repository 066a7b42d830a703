#!/usr/bin/env python3
"""Runs the benchmarks and prints every performance goal with its figure, its
anchor (measured in the same run) and whether it is met.

    bench/goals.py [BUILD_DIR] [--no-startup] [--no-idle] [--repetitions N] [--results JSON] [-- BENCHMARK_ARGS...]

Each benchmark runs N times (3 by default), interleaved at random with the
others, so a change in the machine's load falls on figures and anchors
alike; the goals take the medians of the benchmark thread's CPU time (and
the decode rates, which the library computes from it). The memory benchmark
runs apart: each of its N runs in a process of its own, the goal taking the
median. The raw results are left in
BUILD_DIR/bench/results.json. The start-up goals run bench/startup.py, the
idle goal bench/idle.py (both need Xvfb; the idle one takes a minute and more).
"""

import argparse
import collections
import json
import os
import statistics
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, str(HERE))
import idle  # noqa: E402
import startup  # noqa: E402

ROOT = HERE.parent
ROW_COUNTS = (1000, 10000, 100000)
SCALING_LIMIT = 1.5
# Posts filed, how many of them a turn of the runtime takes (a poll's one, a
# feed page's 100), and the most the process may grow by them (MB, resident).
MEMORY_BENCHMARK = "BM_ChatWindowMemory"
MEMORY_GOALS = ((10000, 1, 30), (10000, 100, 30), (100000, 100, 250))
# The Buddy List: every size against the drawText anchor, but 5,000 buddies
# against at most 4 ms.
BUDDY_COUNTS = (100, 1000, 5000, 10000)
BUDDY_ABSOLUTE = (5000, 4.0)


def run_benchmarks(build_dir, repetitions, extra):
    """Every benchmark but the memory ones, interleaved, in one process; then
    each run of a memory benchmark in a process of its own, since memory that
    the benchmarks before it freed would serve its rows. A --benchmark_filter
    in `extra` picks among both."""
    rest = [a for a in extra if not a.startswith("--benchmark_filter=")]
    binary = str(Path(build_dir) / "bench" / "quev_bench")
    out = Path(build_dir) / "bench" / "results.json"
    listed = subprocess.run([binary, "--benchmark_list_tests=true", *extra], check=True, capture_output=True,
                            text=True).stdout.split()
    memory = [name for name in listed if name.startswith(MEMORY_BENCHMARK + "/")]
    others = [name for name in listed if name not in memory]
    results = {"benchmarks": []}
    if others:
        cmd = [binary, f"--benchmark_repetitions={repetitions}", "--benchmark_enable_random_interleaving=true",
               "--benchmark_report_aggregates_only=true", f"--benchmark_out={out}", "--benchmark_out_format=json",
               "--benchmark_filter=^(" + "|".join(others) + ")$", *rest]
        subprocess.run(cmd, check=True)
        with open(out) as f:
            results = json.load(f)
    for name in memory:
        for rep in range(repetitions):
            one = Path(build_dir) / "bench" / f"memory-{rep}.json"
            subprocess.run([binary, f"--benchmark_filter=^{name}$", f"--benchmark_out={one}",
                            "--benchmark_out_format=json", *rest], check=True)
            with open(one) as f:
                results["benchmarks"] += json.load(f)["benchmarks"]
            one.unlink()
    with open(out, "w") as f:
        json.dump(results, f, indent=1)
    return results


def medians(results):
    """{run_name: benchmark entry}: the median aggregate, or the only run."""
    out = {}
    for b in results["benchmarks"]:
        if b.get("aggregate_name") == "median" or (b.get("run_type") == "iteration" and b["run_name"] not in out):
            out[b["run_name"]] = b
    return out


def ms(entry):
    """The benchmark thread's CPU time per iteration: on a shared machine the
    wall time mostly measures the other processes."""
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[entry["time_unit"]]
    return entry["cpu_time"] * scale


class Table:
    def __init__(self):
        self.rows = []

    def add(self, goal, figure, anchor, ratio, limit, at_least=False):
        if ratio is None:
            met = None
        else:
            met = ratio >= limit if at_least else ratio <= limit
        self.rows.append((goal, figure, anchor, ratio, limit, at_least, met))

    def missing(self, goal, why):
        self.rows.append((goal, why, "", None, None, False, None))

    def print(self):
        print()
        print(f"{'goal':66} {'figure':>12} {'anchor':>12} {'ratio':>7} {'goal':>8}  verdict")
        for goal, figure, anchor, ratio, limit, at_least, met in self.rows:
            if ratio is None:
                print(f"{goal:66} {figure:>12}")
                continue
            bound = f"{'>=' if at_least else '<='}{limit:g}"
            verdict = "met" if met else "MISSED"
            print(f"{goal:66} {figure:>12} {anchor:>12} {ratio:>7.2f} {bound:>8}  {verdict}")
        missed = sum(1 for r in self.rows if r[6] is False)
        print(f"\n{missed} goal(s) missed; load average {os.getloadavg()[0]:.1f} "
              f"on {os.cpu_count()} cores (figures move with it, the ratios less so)")


def chat_goals(m, table):
    anchor = m.get("BM_AnchorQtDrawText200Lines")
    what = [("BM_ChatWindowNewMessage", "chat window: one new message", 1.1),
            ("BM_ChatWindowShiftAllRows", "chat window: every row shifts by one", 1.1),
            ("BM_ChatWindowHoverNextRow", "chat window: hover moves to the next row", 0.5)]
    for name, goal, limit in what:
        for rows in ROW_COUNTS:
            entry = m.get(f"{name}/{rows}")
            label = f"{goal}, {rows:,} rows"
            if entry is None or anchor is None:
                table.missing(label, "not run")
                continue
            table.add(label, f"{ms(entry):.2f} ms", f"{ms(anchor):.2f} ms", ms(entry) / ms(anchor), limit)
        # A frame costs what is on screen: 100 times the log, at most half as much again.
        small, large = m.get(f"{name}/{ROW_COUNTS[0]}"), m.get(f"{name}/{ROW_COUNTS[-1]}")
        if small is not None and large is not None:
            table.add(f"{goal}: {ROW_COUNTS[-1]:,} rows over {ROW_COUNTS[0]:,}", f"{ms(large):.2f} ms",
                      f"{ms(small):.2f} ms", ms(large) / ms(small), SCALING_LIMIT)

def memory_goals(results, table):
    """The median of the memory benchmark's runs (each a process of its own)."""
    for rows, per_turn, limit in MEMORY_GOALS:
        prefix = f"{MEMORY_BENCHMARK}/rows:{rows}/per_turn:{per_turn}/"
        runs = [b for b in results["benchmarks"] if b["run_name"].startswith(prefix) and b["run_type"] == "iteration"]
        label = f"memory: {rows:,} posts filed one by one, {per_turn} a turn"
        if not runs:
            table.missing(label, "not run")
            continue
        # The goal is absolute (MB above the same window with an empty log);
        # the "ratio" column shows the figure over the goal. The heap in use
        # beside it: what the rows themselves hold.
        for counter, what in (("rss_mb_above_empty", "filed"), ("rss_mb_above_empty_widened", "then widened")):
            rss = statistics.median(b[counter] for b in runs)
            table.add(f"{label}: {what}", f"{rss:.1f} MB", f"{limit} MB", rss / limit, 1.0)
        heap = statistics.median(b["heap_mb_above_empty"] for b in runs)
        table.missing(f"{label}: heap in use", f"{heap:.1f} MB")


# How a figure is read from a benchmark's entry and printed: the thread's CPU
# time per iteration (at most the goal), or the decode rate (at least).
Measure = collections.namedtuple("Measure", "read digits unit at_least")
TIME = Measure(ms, 2, "ms", False)
RATE = Measure(lambda entry: entry["bytes_per_second"] / 1e6, 0, "MB/s", True)


def anchored_goals():
    """(goal, benchmark, anchor, absolute bound or None, measure, limit): a
    figure against its anchor of the same run, or against an absolute bound
    (then the "ratio" column shows the figure over it; the anchor must still
    have run)."""
    goals = []
    for buddies in BUDDY_COUNTS:
        absolute = BUDDY_ABSOLUTE[1] if buddies == BUDDY_ABSOLUTE[0] else None
        goals.append((f"buddy list: one client result and its frame, {buddies:,} buddies",
                      f"BM_BuddyListClientResult/{buddies}", "BM_AnchorQtDrawText200Lines", absolute, TIME, 1.0))
    # The client's path with a page (body -> typed page -> the client's
    # messages) against simdjson's DOM of the same bytes walked to every post's text.
    for page in ("Page100", "Page5000"):
        goals.append((f"a {page[4:]}-post page, body to the client's messages, vs simdjson DOM",
                      f"BM_ClientPath_{page}", f"BM_AnchorSimdjsonDom_{page}", None, RATE, 0.2))
    return goals


def anchored_goal_rows(m, table):
    for label, name, anchor_name, absolute, measure, limit in anchored_goals():
        entry, anchor = m.get(name), m.get(anchor_name)
        if entry is None or anchor is None:
            table.missing(label, "not run")
            continue
        figure = measure.read(entry)
        if absolute is None:
            bound = measure.read(anchor)
            shown = f"{bound:.{measure.digits}f} {measure.unit}"
        else:
            bound, shown = absolute, f"{absolute:g} {measure.unit}"
        table.add(label, f"{figure:.{measure.digits}f} {measure.unit}", shown, figure / bound, limit,
                  measure.at_least)


def main():
    argv = sys.argv[1:]
    extra = []
    if "--" in argv:
        extra = argv[argv.index("--") + 1:]
        argv = argv[:argv.index("--")]
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir", nargs="?", default=str(ROOT / "build" / "release"))
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--no-startup", action="store_true")
    parser.add_argument("--no-idle", action="store_true")
    parser.add_argument("--results", help="read the benchmarks' results from this JSON file instead of running them")
    parser.add_argument("--startup-rounds", type=int, default=7)
    args = parser.parse_args(argv)

    if args.results:
        with open(args.results) as f:
            results = json.load(f)
    else:
        results = run_benchmarks(args.build_dir, args.repetitions, extra)
    m = medians(results)
    table = Table()
    chat_goals(m, table)
    memory_goals(results, table)
    anchored_goal_rows(m, table)
    if args.no_startup:
        table.missing("start-up", "not run (--no-startup)")
    else:
        print("\nstart-up, alternating with the anchor:")
        startup_medians = startup.measure(args.build_dir, args.startup_rounds, 500)
        for goal, figure, anchor, ratio, limit in startup.goals(startup_medians):
            table.add(goal, figure, anchor, ratio, limit)
        print(startup.comparison(startup_medians))
    if args.no_idle:
        table.missing("idle", "not run (--no-idle)")
    else:
        print("\nidle, signed on with five conversation windows:")
        for goal, figure, anchor, ratio, limit in idle.goals(idle.measure(args.build_dir, 60)):
            table.add(goal, figure, anchor, ratio, limit)
    table.print()
    return 0


if __name__ == "__main__":
    sys.exit(main())
