#!/usr/bin/env python3
"""Start-up of the client beside its anchor, under a private Xvfb.

Runs the client (to its Sign On window, its service a loopback one) and the
anchor (a minimal Qt program that loads one face from bytes and shows one
frameless window) alternately, each timed by quev_map_timer from exec to its window mapped, with its
resident memory read once the window has settled and the shared libraries it
has mapped then and at the map. Prints each run, then the medians and the
ratios against the goals: time at most 1.5x, memory at most 1.25x the
anchor's. For comparison it also runs the client with libcurl made
unloadable (a file that is not a library first on its search path), which
shows what the HTTPS stack that the region check loads at once weighs.

    bench/startup.py [BUILD_DIR] [--rounds N] [--settle-ms MS]
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TIME_GOAL = 1.5
MEMORY_GOAL = 1.25


def start_xvfb():
    """A private display; returns (process, ':N')."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        xvfb.kill()
        raise SystemExit("Xvfb did not start")
    return xvfb, ":" + number


def start_dbus(env):
    """A private session bus, as a desktop has; returns (process, address)."""
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
    address = bus.stdout.readline().strip()
    return bus, address


def start_service(build_dir):
    """The benchmarks' loopback service (quev_idle_service); returns (process, its URL). Closing the
    process's standard input ends it."""
    service = subprocess.Popen([Path(build_dir) / "bench" / "quev_idle_service"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
    return service, service.stdout.readline().strip()


def timed(timer, settle_ms, argv, env):
    out = subprocess.run([str(timer), str(settle_ms), *map(str, argv)], env=env, capture_output=True, text=True,
                         timeout=120)
    m = re.search(r"map_ms=([\d.]+) cpu_ms=([\d.]+) rss_kb=(\d+) libs=(\d+) libs_mapped=(\d+)", out.stdout)
    if out.returncode != 0 or not m:
        raise SystemExit(f"{argv[0]} failed: {out.stderr.strip()}")
    return float(m.group(1)), float(m.group(2)), int(m.group(3)), int(m.group(4)), int(m.group(5))


def measure(build_dir, rounds, settle_ms, echo=print):
    """Medians of both programs: {'quev': (ms, cpu_ms, kb), 'anchor': (...)}."""
    build_dir = Path(build_dir)
    timer = build_dir / "bench" / "quev_map_timer"
    anchor = build_dir / "bench" / "quev_startup_anchor"
    quev = build_dir / "src" / "bin" / "quev" / "quev"
    for p in (timer, anchor, quev, build_dir / "bench" / "quev_idle_service"):
        if not p.exists():
            raise SystemExit(f"{p} is not built (make build-release)")
    home = Path(tempfile.mkdtemp(prefix="quev-startup-"))
    env = {k: v for k, v in os.environ.items() if k not in ("QT_QPA_PLATFORM", "SCALE", "DEBUG_CONFIG_ID")}
    for name in ("config", "cache", "data"):
        (home / name).mkdir()
    env.update(XDG_CONFIG_HOME=str(home / "config"), XDG_CACHE_HOME=str(home / "cache"),
               XDG_DATA_HOME=str(home / "data"))
    # The client's first requests (the region's features, the first round of
    # polls) go to the benchmark's loopback service, never out of the machine.
    service, url = start_service(build_dir)
    env.update(QUEV_SERVICE_URL=url, QUEV_REGION_CONFIG_URL=url + "/config")
    xvfb, display = start_xvfb()
    env["DISPLAY"] = display
    bus, address = start_dbus(env)
    env["DBUS_SESSION_BUS_ADDRESS"] = address
    no_libcurl = home / "no-libcurl"
    no_libcurl.mkdir()
    (no_libcurl / "libcurl.so.4").write_text("not a library\n")
    runs = {"quev": [], "anchor": [], "quev without libcurl": []}
    programs = {"quev": [quev], "anchor": [anchor, ROOT / "fonts" / "wine" / "tahoma.ttf"],
                "quev without libcurl": [quev]}
    envs = {"quev": env, "anchor": env, "quev without libcurl": dict(env, LD_LIBRARY_PATH=str(no_libcurl))}
    try:
        # One unmeasured run each, so both start from a warm page cache.
        for name, argv in programs.items():
            timed(timer, settle_ms, argv, envs[name])
        for i in range(rounds):
            order = ("quev", "anchor", "quev without libcurl") if i % 2 == 0 else (
                "anchor", "quev without libcurl", "quev")
            for name in order:
                ms, cpu, kb, libs, libs_mapped = timed(timer, settle_ms, programs[name], envs[name])
                runs[name].append((ms, cpu, kb))
                echo(f"  {name:20} round {i + 1}: {ms:7.1f} ms to the window ({cpu:6.1f} ms of CPU), "
                     f"{kb / 1024:6.1f} MB resident, {libs_mapped} shared libraries mapped then, {libs} settled")
    finally:
        bus.terminate()
        xvfb.terminate()
        bus.wait()
        xvfb.wait()
        service.stdin.close()
        service.wait()
        shutil.rmtree(home, ignore_errors=True)
    return {name: tuple(statistics.median(run[i] for run in r) for i in range(3)) for name, r in runs.items()}


def goals(medians):
    """[(goal, figure, anchor, ratio, limit)] for the goal table."""
    (q_ms, q_cpu, q_kb), (a_ms, a_cpu, a_kb) = medians["quev"], medians["anchor"]
    return [
        ("start-up: exec to the Sign On window mapped", f"{q_ms:.0f} ms", f"{a_ms:.0f} ms", q_ms / a_ms, TIME_GOAL),
        ("start-up: CPU time until then (all threads)", f"{q_cpu:.0f} ms", f"{a_cpu:.0f} ms", q_cpu / a_cpu,
         TIME_GOAL),
        ("start-up: resident memory with it shown", f"{q_kb / 1024:.1f} MB", f"{a_kb / 1024:.1f} MB", q_kb / a_kb,
         MEMORY_GOAL),
    ]


def comparison(medians):
    """The client's memory with libcurl unloadable, against the anchor's: information, not a goal."""
    kb, a_kb = medians["quev without libcurl"][2], medians["anchor"][2]
    return (f"for comparison, resident memory with libcurl unloadable: {kb / 1024:.1f} MB vs anchor "
            f"{a_kb / 1024:.1f} MB: {kb / a_kb:.2f}x")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir", nargs="?", default=str(ROOT / "build" / "release"))
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--settle-ms", type=int, default=500)
    args = parser.parse_args()
    medians = measure(args.build_dir, args.rounds, args.settle_ms)
    for goal, figure, anchor, ratio, limit in goals(medians):
        verdict = "met" if ratio <= limit else "MISSED"
        print(f"{goal}: {figure} vs anchor {anchor}: {ratio:.2f}x (goal at most {limit}x) {verdict}")
    print(comparison(medians))
    return 0


if __name__ == "__main__":
    sys.exit(main())
