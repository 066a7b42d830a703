#!/usr/bin/env python3
"""CPU of the client at rest: signed on, five conversation windows open.

Starts the loopback service of the benchmark (quev_idle_service: the tests'
fake service with Alice and five conversations), a private Xvfb, session bus
and keyring, and the real client at scale 1; signs on as a person would
(xdotool into the Sign On window), opens the five conversations from the Buddy
List with double-clicks, lets the windows settle, then reads the client's CPU
time (every thread's, as the scheduler counts it) over a minute. Prints the
figure as a share of one core, the calls the windows made in that minute and
the goal: the whole process, every thread and the polls' own work included,
at most 0.05 % of a core.

Each thread's figure is printed beside it, and the polls' threads apart: the
HTTP transport's thread ("http") and the task pools' threads (which keep the
program's name) run the polls and nothing else at rest.

    bench/idle.py [BUILD_DIR] [--seconds S]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, str(ROOT / "bench"))
from startup import start_dbus, start_service, start_xvfb  # noqa: E402

GOAL_PERCENT = 0.05
CONVERSATIONS = 5
POLL = "/xrpc/chat.bsky.convo.getMessages"
PATIENCE = 60  # seconds for each step to show
# The HTTP transport names its thread; the task pools' threads keep the program's name.
WORKER_THREADS = ("http", "quev")


def eventually(what, done, patience=PATIENCE):
    deadline = time.monotonic() + patience
    while True:
        result = done()
        if result:
            return result
        if time.monotonic() > deadline:
            raise SystemExit(f"idle: {what} did not happen within {patience} s")
        time.sleep(0.2)


class Desktop:
    """Xvfb, a session bus and an unlocked keyring of their own."""

    def __init__(self, home):
        self.env = {k: v for k, v in os.environ.items() if k not in ("QT_QPA_PLATFORM", "SCALE", "DEBUG_CONFIG_ID")}
        for name in ("config", "cache", "data"):
            (home / name).mkdir()
        self.env.update(XDG_CONFIG_HOME=str(home / "config"), XDG_CACHE_HOME=str(home / "cache"),
                        XDG_DATA_HOME=str(home / "data"))
        self.xvfb, self.env["DISPLAY"] = start_xvfb()
        self.bus, self.env["DBUS_SESSION_BUS_ADDRESS"] = start_dbus(self.env)
        self.keyring = None
        if shutil.which("gnome-keyring-daemon"):
            self.keyring = subprocess.Popen(
                ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env)
            self.keyring.stdin.write(b"idle-keyring")
            self.keyring.stdin.close()
            eventually("the keyring starting", self.secret_service_up, 10)

    def secret_service_up(self):
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                              "string:org.freedesktop.secrets"], env=self.env, capture_output=True, text=True)
        return "boolean true" in out.stdout

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True).stdout

    def windows(self, pid, title):
        return self.xdotool("search", "--all", "--onlyvisible", "--pid", pid, "--name", title).split()

    def grey_rows(self, window):
        """The window's pixels as rows of grey levels (0-255)."""
        ppm = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], env=self.env,
                             capture_output=True).stdout
        fields, at = [], 0
        while len(fields) < 4:  # P6 width height maxval, then one byte of white space
            while ppm[at:at + 1].isspace():
                at += 1
            end = at
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[at:end])
            at = end
        width, height = int(fields[1]), int(fields[2])
        pixels = ppm[at + 1:]
        return [[(pixels[3 * (y * width + x)] * 11 + pixels[3 * (y * width + x) + 1] * 16 +
                  pixels[3 * (y * width + x) + 2] * 5) // 32 for x in range(width)] for y in range(height)]

    def stop(self):
        for p in (self.keyring, self.bus, self.xvfb):
            if p:
                p.terminate()
                p.wait()


def text_lines(rows, left, top, width, height, pitch=11):
    """Vertical centres of the lines of dark text in a box (as the window tests find them)."""
    centres, first, last = [], -1, -1
    for y in range(top, min(top + height, len(rows))):
        if not any(g < 128 for g in rows[y][left:left + width]):
            continue
        if first >= 0 and y - first >= pitch and y - last > 1:
            centres.append((first + last) // 2)
            first = -1
        if first < 0:
            first = y
        last = y
    if first >= 0:
        centres.append((first + last) // 2)
    return centres


# Where the Buddy List's lines are, in its window at scale 1: a group's header has its chevron at the
# left edge of the list, its rows are indented past it.
LIST_TOP, LIST_HEIGHT, LINE_LEFT, LINE_WIDTH = 58, 340, 15, 45
CHEVRON_LEFT, CHEVRON_WIDTH = 14, 10


def groups_of(rows):
    """[(header line, [row lines])] of the Buddy List, top to bottom: the lines' vertical centres."""
    groups = []
    for y in text_lines(rows, LINE_LEFT, LIST_TOP, LINE_WIDTH, LIST_HEIGHT):
        header = any(g < 128 for line in rows[y - 3:y + 4] for g in line[CHEVRON_LEFT:CHEVRON_LEFT + CHEVRON_WIDTH])
        if header:
            groups.append((y, []))
        elif groups:
            groups[-1][1].append(y)
    return groups


def conversation_rows(rows):
    """The lines of the conversations' group once it shows all of them, else None."""
    found = [lines for _, lines in groups_of(rows) if len(lines) == CONVERSATIONS]
    return found[0] if len(found) == 1 else None


def thread_ns(pid):
    """{tid: (name, CPU time in ns, times run)} of every thread of the process
    (the scheduler's own counts, /proc/PID/task/TID/schedstat: finer than the
    10-ms ticks of /proc/PID/stat). A thread at rest runs once each time it
    is woken: the count is steadier than the CPU time on a shared machine."""
    out = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            name = (task / "comm").read_text().strip()
            fields = (task / "schedstat").read_text().split()
        except OSError:  # the thread ended meanwhile
            continue
        out[int(task.name)] = (name, int(fields[0]), int(fields[2]))
    return out


def cpu_by_thread(pid, before, after):
    """CPU ns over the minute by kind of thread: 'main', 'workers' (the HTTP
    transport and the task pools: the threads the polls run on, which sleep
    when nothing is asked of them) and 'other' (Qt's, GLib's...), and by
    thread name with the times each ran, for the report. A thread that ended
    meanwhile is lost; one that started counts from its start."""
    kinds = {"main": 0, "workers": 0, "other": 0}
    names = {}
    runs = 0
    for tid, (name, ns, times) in after.items():
        _, ns0, times0 = before.get(tid, (name, 0, 0))
        spent = ns - ns0
        runs += times - times0
        kind = "main" if tid == pid else "workers" if name in WORKER_THREADS else "other"
        kinds[kind] += spent
        label = "main" if tid == pid else name
        label_ns, label_runs = names.get(label, (0, 0))
        names[label] = (label_ns + spent, label_runs + times - times0)
    return kinds, names, runs


def measure(build_dir, seconds, echo=print):
    """{'cpu_percent', 'outside_percent', 'main_percent', 'polls', ...} over `seconds` at rest."""
    build_dir = Path(build_dir)
    quev = build_dir / "src" / "bin" / "quev" / "quev"
    service_bin = build_dir / "bench" / "quev_idle_service"
    for p in (quev, service_bin):
        if not p.exists():
            raise SystemExit(f"{p} is not built (make build-release)")
    home = Path(tempfile.mkdtemp(prefix="quev-idle-"))
    service, url = start_service(build_dir)

    def calls(path):
        service.stdin.write(f"count {path}\n")
        service.stdin.flush()
        return int(service.stdout.readline())

    desktop = Desktop(home)
    env = dict(desktop.env, QUEV_SERVICE_URL=url, QUEV_REGION_CONFIG_URL=url + "/config")
    log = open(home / "quev.log", "w")
    client = subprocess.Popen([quev, "--scale", "1"], env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    pid = client.pid
    try:
        sign_on = eventually("the Sign On window", lambda: desktop.windows(pid, "^Sign On$"))[0]
        desktop.xdotool("windowfocus", "--sync", sign_on)
        desktop.xdotool("type", "--delay", 20, "alice.test")
        desktop.xdotool("key", "Tab")
        desktop.xdotool("type", "--delay", 20, "app-pass-1234")
        desktop.xdotool("key", "Return")
        buddies = eventually("the Buddy List", lambda: desktop.windows(pid, "^Buddy List$"))[0]
        desktop.xdotool("windowmove", "--sync", buddies, 0, 0)
        # The groups come in whatever order the list keeps them: the conversations are the rows of the
        # group that holds five (no one is followed, so there are no buddies' groups).
        rows = eventually("the Buddy List's conversations", lambda: conversation_rows(desktop.grey_rows(buddies)))
        for i, y in enumerate(rows):
            before = set(desktop.windows(pid, "'s Chat$"))
            desktop.xdotool("mousemove", "--window", buddies, 50, y, "click", "--repeat", 2, "--delay", 120, 1)
            opened = eventually(f"conversation window {i + 1}",
                                lambda: [w for w in desktop.windows(pid, "'s Chat$") if w not in before])[0]
            desktop.xdotool("windowmove", "--sync", opened, 190 + 60 * i, 40 * i)
        # The pointer away from every window, and time for the first polls and paints.
        desktop.xdotool("mousemove", 1200, 1000)
        time.sleep(5)
        if client.poll() is not None:
            raise SystemExit(f"idle: the client ended: {(home / 'quev.log').read_text()[-2000:]}")
        load0 = os.getloadavg()[0]
        polls0, start_wall, threads0 = calls(POLL), time.monotonic(), thread_ns(pid)
        time.sleep(seconds)
        threads1 = thread_ns(pid)
        wall, polls = time.monotonic() - start_wall, calls(POLL) - polls0
        load1 = os.getloadavg()[0]
    finally:
        client.terminate()
        try:
            client.wait(10)
        except subprocess.TimeoutExpired:
            client.kill()
            client.wait()
        log.close()
        desktop.stop()
        service.stdin.close()
        service.wait()
        shutil.rmtree(home, ignore_errors=True)
    kinds, names, runs = cpu_by_thread(pid, threads0, threads1)
    cpu_s, main_s, workers_s = sum(kinds.values()) / 1e9, kinds["main"] / 1e9, kinds["workers"] / 1e9
    outside_s = cpu_s - workers_s
    result = {"cpu_percent": 100 * cpu_s / wall, "outside_percent": 100 * outside_s / wall,
              "main_percent": 100 * main_s / wall, "polls": polls, "seconds": wall,
              "worker_ms_per_poll": 1000 * workers_s / polls if polls else float("nan"), "load": (load0, load1),
              "runs": runs}
    by_name = ", ".join(f"{name} {t / 1e6:.1f} ms ({n} runs)"
                        for name, (t, n) in sorted(names.items(), key=lambda n: -n[1][0]))
    echo(f"  {wall:.0f} s at rest: {1000 * cpu_s:.0f} ms of CPU in all ({result['cpu_percent']:.3f} % of a core); "
         f"outside the polls' threads {1000 * outside_s:.0f} ms ({result['outside_percent']:.3f} %; main thread "
         f"{1000 * main_s:.0f} ms); {polls} polls, {result['worker_ms_per_poll']:.2f} ms of the polls' threads a "
         f"poll; threads run {runs} times ({runs / polls if polls else float('nan'):.1f} a poll); "
         f"by thread: {by_name}; load average {load0:.1f} at the start, {load1:.1f} at the end")
    return result


def goals(result):
    """[(goal, figure, anchor, ratio, limit)] for the goal table: the ratio is the figure over the goal."""
    return [("idle: five conversation windows, CPU of every thread over a minute",
             f"{result['cpu_percent']:.3f} % of a core (outside the polls' threads: {result['outside_percent']:.3f} %)",
             f"{result['polls']} polls, load {result['load'][0]:.1f}", result["cpu_percent"] / GOAL_PERCENT, 1.0)]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir", nargs="?", default=str(ROOT / "build" / "release"))
    parser.add_argument("--seconds", type=float, default=60)
    args = parser.parse_args()
    result = measure(args.build_dir, args.seconds)
    verdict = "met" if result["cpu_percent"] <= GOAL_PERCENT else "MISSED"
    print(f"idle: {result['cpu_percent']:.3f} % of a core, every thread, over {result['seconds']:.0f} s with "
          f"{CONVERSATIONS} conversation windows (outside the polls' threads: {result['outside_percent']:.3f} %; "
          f"goal at most {GOAL_PERCENT} %) {verdict}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
