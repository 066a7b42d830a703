#!/usr/bin/env python3
"""Runs the benchmarks and prints every performance goal with its figure, its
anchor (measured in the same run) and whether it is met.

    bench/goals.py [BUILD_DIR] [--no-startup] [--no-idle] [--repetitions N] [--results JSON] [-- BENCHMARK_ARGS...]

Each benchmark runs N times (3 by default), interleaved at random with the
others, so a change in the machine's load falls on figures and anchors
alike; the goals take the medians of the benchmark thread's CPU time (and
the decode rates, which the library computes from it). The raw results are left in
BUILD_DIR/bench/results.json. The start-up goals run bench/startup.py, the
idle goal bench/idle.py (both need Xvfb; the idle one takes a minute and more).
"""

import argparse
import json
import os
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


def run_benchmarks(build_dir, repetitions, extra):
    out = Path(build_dir) / "bench" / "results.json"
    cmd = [str(Path(build_dir) / "bench" / "quev_bench"), f"--benchmark_repetitions={repetitions}",
           "--benchmark_enable_random_interleaving=true", "--benchmark_report_aggregates_only=true",
           f"--benchmark_out={out}", "--benchmark_out_format=json", *extra]
    subprocess.run(cmd, check=True)
    with open(out) as f:
        return json.load(f)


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
    mem = next((e for name, e in m.items() if name.startswith("BM_ChatWindowMemory10k")), None)
    if mem is None:
        table.missing("memory: 10,000-row log above an empty one", "not run")
    else:
        # The goal is absolute (MB above the same window with an empty log);
        # the "ratio" column shows the figure over the goal.
        rss = mem["rss_mb_above_empty"]
        table.add("memory: 10,000-row log above an empty one (resident)", f"{rss:.1f} MB", "30 MB", rss / 30, 1.0)
        heap = mem["heap_mb_above_empty"]
        table.add("memory: 10,000-row log above an empty one (heap)", f"{heap:.1f} MB", "30 MB", heap / 30, 1.0)


def decode_goals(m, table):
    # The client's path with a page (body -> typed page -> the client's
    # messages) against simdjson's DOM of the same bytes walked to every post's text.
    for page in ("Page100", "Page5000"):
        client = m.get(f"BM_ClientPath_{page}")
        anchor = m.get(f"BM_AnchorSimdjsonDom_{page}")
        label = f"a {page[4:]}-post page, body to the client's messages, vs simdjson DOM"
        if client is None or anchor is None:
            table.missing(label, "not run")
            continue
        c, a = client["bytes_per_second"] / 1e6, anchor["bytes_per_second"] / 1e6
        table.add(label, f"{c:.0f} MB/s", f"{a:.0f} MB/s", c / a, 0.2, at_least=True)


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
            m = medians(json.load(f))
    else:
        m = medians(run_benchmarks(args.build_dir, args.repetitions, extra))
    table = Table()
    chat_goals(m, table)
    decode_goals(m, table)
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
