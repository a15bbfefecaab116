#!/usr/bin/env python3
"""How the real program's UI thread keeps up: stalls over 16 ms while a project opens, during a
200k-event log flood, while a notice opens and closes and while the window is resized with the
preview shown, and the UI thread's CPU use while the project starts and while it rests.

Runs build/bin/app_corvane with the stand-in tools and a demo project (as scripts/demo does) on
the X server in DISPLAY, drives it with xdotool and the stand-in runner's control socket, and
reads what the program's own probe (CORVANE_UI_PROBE: a 4 ms timer on the UI thread that notes its
lateness) wrote when it ended. CPU use and wake-ups come from the kernel's counters of the UI
thread, in runs without the probe, whose timer would be most of what they count.

    bench_ui_responsiveness.py [--build DIR] [--compare DIR] [--runs N]

With --compare the runs alternate between the two builds (interleaved) and both are printed,
the first as "after" and the compared one as "before".
"""

import argparse
import base64
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

STALL_MS = 16.0
FLOOD_EVENTS = 200_000
WINDOW = (1180, 800)
OPEN_WINDOW_S = 8.0
# The stand-in runner stays "starting" this long, so the project's start has a phase in which
# the program only waits and shows that it does (the preview's starting state).
STARTING_MS = 7000
START_CPU_WINDOW = (2.5, 6.5)
REST_SETTLE_S = 4.0
# How long the browser engine may take to show the client app (minutes on a loaded machine).
PREVIEW_WAIT_S = 120
REST_WINDOW_S = 10.0

TARGETS = {
    "open_longest": ("project open: longest stall", "ms", 100),
    "open_total": ("project open: total of stalls over 16 ms", "ms", 300),
    "flood_longest": ("200k-event flood: longest stall", "ms", 33),
    "flood_last_paint": ("200k-event flood: last line painted after the last event", "ms", 50),
    "flood_paint_rate": ("200k-event flood: log paints per second", "/s", None),
    "flood_seconds": ("200k-event flood: duration", "s", None),
    "notice_longest": ("notice opened and closed: longest stall", "ms", None),
    "resize_longest": ("resize with the preview shown: longest stall", "ms", 50),
    "start_cpu": ("UI thread CPU while the project starts", "%", 5),
    "rest_cpu": ("UI thread CPU at rest, project open", "%", None),
    "rest_wakeups": ("UI thread wake-ups at rest, project open", "/s", 2),
}


def monotonic_ns():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC)


def xdotool(*args, check=True):
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, check=check).stdout


class Thread:
    """The kernel's counters of one thread: CPU time and context switches."""

    def __init__(self, pid):
        self.base = f"/proc/{pid}/task/{pid}"

    def cpu_ns(self):
        try:
            with open(self.base + "/schedstat") as f:
                return int(f.read().split()[0])
        except OSError:
            return 0

    def wakeups(self):
        total = 0
        try:
            with open(self.base + "/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches"):
                        total += int(line.split()[1])
        except OSError:
            pass
        return total

    def sample(self):
        return monotonic_ns(), self.cpu_ns(), self.wakeups()


def rate(first, last):
    seconds = (last[0] - first[0]) / 1e9
    return 100.0 * (last[1] - first[1]) / (last[0] - first[0]), (last[2] - first[2]) / seconds


class Probe:
    def __init__(self, path):
        self.late = []  # (end ns, lateness ms)
        self.marks = {}  # name -> [(second, count, last ns)]
        self.events = []  # (second, count, text)
        with open(path) as f:
            for line in f:
                parts = line.split(" ", 3)
                if parts[0] == "late":
                    self.late.append((int(parts[1]), int(parts[2]) / 1000.0))
                elif parts[0] == "mark":
                    name, count, last = line.split()[2:5]
                    self.marks.setdefault(name, []).append((int(parts[1]), int(count), int(last)))
                elif parts[0] == "events":
                    self.events.append((int(parts[1]), int(parts[2]), parts[3].strip()))

    def stalls(self, start_ns, end_ns):
        """Stalls over 16 ms that ended inside the window."""
        return [ms for end, ms in self.late if start_ns <= end <= end_ns and ms > STALL_MS]

    def longest(self, start_ns, end_ns):
        """The longest lateness inside the window, small ones included."""
        return max([ms for end, ms in self.late if start_ns <= end <= end_ns] or [0.0])

    def last_mark(self, name, start_ns, end_ns):
        times = [last for second, count, last in self.marks.get(name, []) if start_ns <= last <= end_ns]
        return max(times) if times else None

    def mark_count(self, name, start_ns, end_ns):
        first, last = start_ns // 1_000_000_000, end_ns // 1_000_000_000
        return sum(count for second, count, _ in self.marks.get(name, []) if first <= second <= last)


class Program:
    """One run of the program in a throwaway home with the stand-in tools and a demo project."""

    def __init__(self, build, probe, count_events=False):
        self.build = build
        self.home = tempfile.mkdtemp(prefix="corvane-ui-bench-")
        self.control_path = os.path.join(self.home, "control.sock")
        self.probe_path = os.path.join(self.home, "probe.txt") if probe else None
        env = dict(os.environ)
        for folder in ("home", "config/App Corvane", "data", "cache", "runtime", "projects"):
            os.makedirs(os.path.join(self.home, folder), exist_ok=True)
        os.chmod(os.path.join(self.home, "runtime"), 0o700)
        env.update(
            HOME=os.path.join(self.home, "home"),
            XDG_CONFIG_HOME=os.path.join(self.home, "config"),
            XDG_DATA_HOME=os.path.join(self.home, "data"),
            XDG_CACHE_HOME=os.path.join(self.home, "cache"),
            XDG_RUNTIME_DIR=os.path.join(self.home, "runtime"),
            PATH=os.path.join(build, "bin", "fake-toolchain", "bin") + ":" + env.get("PATH", ""),
            FAKE_RUNNER_CONTROL=self.control_path,
            FAKE_RUNNER_SCENARIO=os.path.join(self.home, "scenario.json"),
        )
        env.pop("QT_QPA_PLATFORM", None)
        # A throwaway home run as root (a container): the browser's sandbox cannot run for root.
        if os.getuid() == 0:
            env.setdefault("QTWEBENGINE_DISABLE_SANDBOX", "1")
        if probe:
            env["CORVANE_UI_PROBE"] = self.probe_path
            if count_events:
                env["CORVANE_UI_PROBE_EVENTS"] = "1"
        else:
            env.pop("CORVANE_UI_PROBE", None)
        with open(env["FAKE_RUNNER_SCENARIO"], "w") as f:
            json.dump({"autoLaunchApps": True, "runningAfterMs": STARTING_MS}, f)
        projects = os.path.join(self.home, "projects")
        subprocess.run([os.path.join(build, "bin", "corvane_create_demo"), projects, "demo_app"], env=env,
                       check=True, capture_output=True)
        with open(os.path.join(self.home, "config", "App Corvane", "App Corvane.conf"), "w") as f:
            f.write("[General]\nrecent_projects=%s\n" % os.path.join(projects, "demo_app"))
        self.log = open(os.path.join(self.home, "program.log"), "w")
        self.process = subprocess.Popen([os.path.join(build, "bin", "app_corvane")], env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self.thread = Thread(self.process.pid)
        self.window = None

    def wait_for_window(self, limit_s=30):
        end = time.monotonic() + limit_s
        while time.monotonic() < end:
            found = xdotool("search", "--onlyvisible", "--pid", self.process.pid, "--name", "App Corvane",
                            check=False).split()
            if found:
                self.window = found[-1]
                xdotool("windowmove", self.window, 0, 0)
                xdotool("windowsize", self.window, *WINDOW)
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.1)
        raise RuntimeError("the program's window did not show (see %s/program.log)" % self.home)

    def wait_until_quiet(self, limit_s, threshold=5.0, span_s=1.0):
        """Waits until the UI thread used under `threshold` % of a core for `span_s`."""
        end = time.monotonic() + limit_s
        previous = self.thread.sample()
        while time.monotonic() < end:
            time.sleep(span_s)
            sample = self.thread.sample()
            if rate(previous, sample)[0] < threshold:
                return True
            previous = sample
        return False

    def click(self, x, y):
        # The window stands at the screen's corner: its points are the screen's.
        xdotool("mousemove", x, y)
        time.sleep(0.2)
        xdotool("click", 1)

    def control(self, command, limit_s=10):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(limit_s)
            s.connect(self.control_path)
            s.sendall((json.dumps(command) + "\n").encode())
            answer = b""
            while not answer.endswith(b"\n"):
                chunk = s.recv(65536)
                if not chunk:
                    break
                answer += chunk
        return json.loads(answer or b"{}")

    def wait_for_runner(self, limit_s=30):
        end = time.monotonic() + limit_s
        while time.monotonic() < end:
            try:
                status = self.control({"cmd": "status"}, 2)
                if status.get("ok") and status.get("clients", 0) > 0 and status.get("stage") == "running":
                    return
            except OSError:
                pass
            time.sleep(0.2)
        raise RuntimeError("the stand-in runner did not start (see %s/program.log)" % self.home)

    def pixel(self, x, y):
        """The colour of one pixel of the screen as (r, g, b)."""
        out = subprocess.run(["import", "-window", "root", "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"],
                             capture_output=True, text=True).stdout
        numbers = out.splitlines()[-1].split("(", 1)[1].split(")", 1)[0].split(",") if "(" in out else []
        return tuple(int(float(n)) for n in numbers[:3]) if len(numbers) >= 3 else (0, 0, 0)

    def wait_for_preview(self, limit_s=None):
        """Waits until the preview shows the client app (its light page inside the phone); the time
        it did, or None when it did not within the limit (a loaded machine's browser engine)."""
        end = time.monotonic() + (limit_s or PREVIEW_WAIT_S)
        while time.monotonic() < end:
            if sum(self.pixel(*PREVIEW_PAGE)) > 600:
                return monotonic_ns()
            time.sleep(0.25)
        return None

    def dismiss_notice(self, preview_shown):
        """Closes the notice on top: the started notice once the preview shows the app, else the
        startup notice."""
        self.click(*(STARTED_NOTICE_DISMISS if preview_shown else STARTUP_NOTICE_DISMISS))

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()

    def probe(self):
        return Probe(self.probe_path)

    def discard(self):
        shutil.rmtree(self.home, ignore_errors=True)


# Where things sit in a window of WINDOW's size: the start page's first recent project, a point
# of the client app's page in the preview's phone, the started notice's "Dismiss".
RECENT_PROJECT = (590, 731)
PREVIEW_PAGE = (837, 300)
STARTED_NOTICE_DISMISS = (797, 453)
STARTUP_NOTICE_DISMISS = (793, 477)


def open_project(program):
    program.wait_for_window()
    program.wait_until_quiet(30)
    time.sleep(1.0)
    start = monotonic_ns()
    program.click(*RECENT_PROJECT)
    return start


def stall_run(build, keep=False):
    """Stalls: project open, flood, notice, resize."""
    figures = {}
    program = Program(build, probe=True)
    try:
        opened = open_project(program)
        time.sleep(OPEN_WINDOW_S)
        open_end = opened + int(OPEN_WINDOW_S * 1e9)
        program.wait_for_runner()
        # The started notice opens once the preview shows the app; "Dismiss" closes it.
        shown = program.wait_for_preview()
        notice_start = shown - 500_000_000 if shown else monotonic_ns()
        time.sleep(2.0)
        program.dismiss_notice(shown)
        time.sleep(1.5)
        notice_end = monotonic_ns()
        figures["preview_shown"] = 1.0 if shown else 0.0
        program.wait_until_quiet(20)

        flood_start = monotonic_ns()
        program.control({"cmd": "flood", "count": FLOOD_EVENTS})
        program.wait_until_quiet(120, threshold=10.0, span_s=0.5)
        time.sleep(0.5)
        flood_end = monotonic_ns()

        program.wait_for_window()
        time.sleep(1.0)
        resize_start = monotonic_ns()
        sizes = [(WINDOW[0] + d, WINDOW[1] + d // 2) for d in range(0, 240, 24)]
        for width, height in sizes + sizes[::-1]:
            xdotool("windowsize", program.window, width, height, check=False)
            time.sleep(0.12)
        time.sleep(1.0)
        resize_end = monotonic_ns()
    finally:
        program.stop()
    probe = program.probe()
    stalls = probe.stalls(opened, open_end)
    figures["open_longest"] = max(stalls or [0.0])
    figures["open_total"] = sum(stalls)
    figures["open_count"] = len(stalls)
    figures["flood_longest"] = probe.longest(flood_start, flood_end)
    last_event = probe.last_mark("log-event", flood_start, flood_end)
    last_paint = probe.last_mark("log-paint", flood_start, flood_end)
    if last_event and last_paint:
        first = min(t for s, c, t in probe.marks["log-event"] if t >= flood_start)
        figures["flood_last_paint"] = (last_paint - last_event) / 1e6
        figures["flood_seconds"] = (last_event - flood_start) / 1e9
        figures["flood_paint_rate"] = probe.mark_count("log-paint", first, last_event) / max(
            (last_event - first) / 1e9, 1e-3)
        figures["flood_events"] = probe.mark_count("log-event", flood_start, flood_end)
    figures["notice_longest"] = probe.longest(notice_start, notice_end)
    figures["resize_longest"] = probe.longest(resize_start, resize_end)
    if keep:
        print("  probe kept in", program.home)
    else:
        program.discard()
    return figures


def quiet_run(build, keep=False, count_events=False):
    """CPU while the project starts, and CPU and wake-ups at rest: without the probe's timer."""
    figures = {}
    program = Program(build, probe=count_events, count_events=count_events)
    try:
        opened = open_project(program)
        samples = {}
        for at in START_CPU_WINDOW:
            time.sleep(max(0.0, opened / 1e9 + at - monotonic_ns() / 1e9))
            samples[at] = program.thread.sample()
        figures["start_cpu"] = rate(samples[START_CPU_WINDOW[0]], samples[START_CPU_WINDOW[1]])[0]
        program.wait_for_runner()
        shown = program.wait_for_preview()
        time.sleep(2.0)
        program.dismiss_notice(shown)
        figures["rest_preview_shown"] = 1.0 if shown else 0.0
        time.sleep(REST_SETTLE_S)
        first = program.thread.sample()
        time.sleep(REST_WINDOW_S)
        last = program.thread.sample()
        figures["rest_cpu"], figures["rest_wakeups"] = rate(first, last)
        rest = (first[0], last[0])
    finally:
        program.stop()
    if count_events:
        probe = program.probe()
        counts = {}
        for second, count, text in probe.events:
            if rest[0] // 1_000_000_000 < second < rest[1] // 1_000_000_000:
                counts[text] = counts.get(text, 0) + count
        seconds = max(1, rest[1] // 1_000_000_000 - rest[0] // 1_000_000_000 - 1)
        print("  events delivered at rest, per second:")
        for text, count in sorted(counts.items(), key=lambda item: -item[1])[:25]:
            print("    %7.2f  %s" % (count / seconds, text))
    if keep:
        print("  run kept in", program.home)
    else:
        program.discard()
    return figures


def summary(values):
    if not values:
        return "-"
    middle = statistics.median(values)
    return "%.1f (%.1f-%.1f)" % (middle, min(values), max(values)) if len(values) > 1 else "%.1f" % middle


def main():
    global PREVIEW_WAIT_S
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--build", default=os.path.join(here, "..", "..", "build-bench"))
    parser.add_argument("--compare", help="a second build, run interleaved with the first")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--keep", action="store_true", help="keep each run's home and probe file")
    parser.add_argument("--events-only", action="store_true", help="only the --events runs")
    parser.add_argument("--events", action="store_true",
                        help="list what the event loop delivers at rest (one counting run per build)")
    parser.add_argument("--preview-wait", type=float, default=PREVIEW_WAIT_S,
                        help="seconds the preview may take to show the client app")
    args = parser.parse_args()
    PREVIEW_WAIT_S = args.preview_wait
    if not os.environ.get("DISPLAY"):
        sys.exit("bench_ui_responsiveness: needs an X server (run it under xvfb-run)")
    if not shutil.which("xdotool"):
        sys.exit("bench_ui_responsiveness: needs xdotool")
    builds = [("after", os.path.abspath(args.build))]
    if args.compare:
        builds.append(("before", os.path.abspath(args.compare)))
    results = {name: {} for name, _ in builds}
    for run in range(args.runs if not args.events_only else 0):
        for name, build in builds if run % 2 == 0 else builds[::-1]:
            print("run %d, %s (%s)" % (run + 1, name, build), flush=True)
            for figures in (stall_run(build, args.keep), quiet_run(build, args.keep)):
                for key, value in figures.items():
                    results[name].setdefault(key, []).append(value)
                print("  " + ", ".join("%s %.1f" % item for item in sorted(figures.items())), flush=True)
    if args.events or args.events_only:
        for name, build in builds:
            print("event loop at rest, %s:" % name)
            quiet_run(build, args.keep, count_events=True)
    print()
    header = "%-58s %-18s" % ("figure (median, range)", "target")
    header += "".join(" %-22s" % name for name, _ in builds)
    print(header)
    for key, (label, unit, target) in TARGETS.items():
        row = "%-58s %-18s" % (label + " [" + unit + "]", ("<= %g" % target) if target is not None else "-")
        for name, _ in builds:
            row += " %-22s" % summary(results[name].get(key, []))
        print(row)
    counts = " / ".join("%s %s" % (name, summary(results[name].get("open_count", []))) for name, _ in builds)
    print("stalls over 16 ms in the 8 s after the click:", counts)
    shown = " / ".join("%s %d of %d" % (name, sum(results[name].get("preview_shown", []) + results[name].get(
        "rest_preview_shown", [])), 2 * args.runs) for name, _ in builds)
    print("runs in which the preview showed the client app (else the notice and rest figures are the"
          " starting state's):", shown)


if __name__ == "__main__":
    main()
