#!/usr/bin/env python3
"""The whole road in the real program, as a person walks it on a machine without tools.

Runs build/bin/app_corvane on the X display it is given (the test runs it under xvfb-run), in a
home of its own, with only the system's folders on PATH and the stand-in toolchain feed in place
of the internet, and walks with the pointer and the keyboard:

  setup screen -> install from the feed -> start page -> new project -> preview page visible in
  the phone -> the server log (Logs > Show Logs) -> hot restart from the Server menu -> publish with the
  stand-in CLI answering its question -> close the window

Each step has a time bound; a step not reached, a crash, or any process of the project left
afterwards (runner, stand-in tools, browser helpers) fails the walk. A screenshot of each step
goes to the output folder.

    walk.py --build BUILD_DIR --source SOURCE_DIR --out OUTPUT_DIR
"""

import argparse
import ctypes
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PR_SET_CHILD_SUBREAPER = 36


class WalkFailed(Exception):
    pass


class Screen:
    """Pictures of the display, read as RGB pixels."""

    def __init__(self, display, out):
        self.display = display
        self.out = out
        self.shots = 0

    def grab(self):
        data = subprocess.run(["import", "-display", self.display, "-window", "root", "-depth", "8", "ppm:-"],
                              capture_output=True, check=True).stdout
        # P6 <width> <height> <max>\n<RGB bytes>
        fields = []
        index = 0
        while len(fields) < 4:
            while data[index:index + 1].isspace():
                index += 1
            start = index
            while not data[index:index + 1].isspace():
                index += 1
            fields.append(data[start:index])
        index += 1
        return Picture(int(fields[1]), int(fields[2]), data[index:])

    def save(self, name):
        self.shots += 1
        path = os.path.join(self.out, "%02d-%s.png" % (self.shots, name))
        subprocess.run(["import", "-display", self.display, "-window", "root", path], check=False)
        return path


class Picture:
    def __init__(self, width, height, pixels):
        self.width = width
        self.height = height
        self.pixels = pixels

    def at(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.pixels[offset:offset + 3])

    def count(self, left, top, right, bottom, wanted, tolerance=12, step=2):
        found = 0
        for y in range(top, bottom, step):
            for x in range(left, right, step):
                pixel = self.at(x, y)
                if all(abs(pixel[i] - wanted[i]) <= tolerance for i in range(3)):
                    found += 1
        return found


def mostly(picture, point, test):
    """Whether most of the small square around `point` passes `test`: a label over a button is
    a minority of its pixels."""
    x, y = point
    samples = [picture.at(x + dx, y + dy) for dx in range(-6, 7, 2) for dy in range(-6, 7, 2)]
    return sum(1 for pixel in samples if test(pixel)) >= 0.6 * len(samples)


def is_accent(pixel):
    """The kit's primary buttons: a saturated blue."""
    red, green, blue = pixel
    return blue > 180 and red < 90 and blue - green > 60


def is_white(pixel):
    return min(pixel) > 245


class Walk:
    def __init__(self, options):
        self.options = options
        self.build = os.path.abspath(options.build)
        self.source = os.path.abspath(options.source)
        self.out = os.path.abspath(options.out)
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        self.display = os.environ.get("DISPLAY", "")
        if not self.display:
            raise WalkFailed("no X display: run the walk under xvfb-run")
        self.screen = Screen(self.display, self.out)
        self.home = tempfile.mkdtemp(prefix="corvane-walk-")
        self.feed = None
        self.app = None
        self.app_log = os.path.join(self.out, "app_corvane.log")
        self.runner_log = os.path.join(self.home, "runner-messages.log")
        self.origin = (0, 0)

    # -- plumbing ---------------------------------------------------------------------------

    def environment(self):
        env = {
            "DISPLAY": self.display,
            "HOME": os.path.join(self.home, "home"),
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.home, "runtime"),
            "XDG_STATE_HOME": os.path.join(self.home, "state"),
            # Only the system's own folders: no Flutter, no Vellmarch.
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "LANG": "C.UTF-8",
            "FAKE_RUNNER_LOG": self.runner_log,
        }
        for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                     "XDG_STATE_HOME"):
            os.makedirs(env[name], exist_ok=True)
        os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
        if os.geteuid() == 0:
            # As a person running it as root must: the browser's sandbox cannot run for root.
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        for name in ("XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"):
            if name in os.environ:
                env[name] = os.environ[name]
        return env

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool"] + [str(a) for a in arguments], capture_output=True, text=True,
                              env=os.environ)

    def point(self, x, y):
        """A point of the window, from its top-left corner."""
        return self.origin[0] + x, self.origin[1] + y

    def click(self, x, y, what):
        px, py = self.point(x, y)
        # Over the control first, then a click, as a pointer moves.
        self.xdotool("mousemove", px - 4, py - 3)
        time.sleep(0.15)
        self.xdotool("mousemove", px, py)
        time.sleep(0.25)
        self.xdotool("click", 1)
        print("walk: clicked %s at (%d, %d)" % (what, x, y), flush=True)

    def click_until(self, x, y, what, done, bound=10):
        """Clicks until `done` (given a fresh picture) holds: a click that lands while a dialog
        is still coming in is taken by nothing, as it would be for a person."""
        deadline = time.monotonic() + bound
        while True:
            self.click(x, y, what)
            settle = time.monotonic() + 2
            while time.monotonic() < settle:
                self.alive()
                if done(self.screen.grab()):
                    return
                time.sleep(0.3)
            if time.monotonic() > deadline:
                shot = self.screen.save("not-reached")
                raise WalkFailed("clicking %s had no effect within %d s (screenshot %s)" % (what, bound, shot))

    def type(self, text):
        self.xdotool("type", "--delay", 25, text)

    def key(self, *keys):
        self.xdotool("key", *keys)

    def alive(self):
        if self.app is not None and self.app.poll() is not None:
            raise WalkFailed("App Corvane ended during the walk (exit status %s); its log: %s"
                             % (self.app.returncode, self.app_log))

    def wait_for(self, what, test, bound):
        """Polls `test` (given a fresh picture) until it is true, for at most `bound` seconds."""
        deadline = time.monotonic() + bound
        while True:
            self.alive()
            picture = self.screen.grab()
            if test(picture):
                print("walk: %s" % what, flush=True)
                return picture
            if time.monotonic() > deadline:
                shot = self.screen.save("not-reached")
                raise WalkFailed("not reached within %d s: %s (screenshot %s)" % (bound, what, shot))
            time.sleep(0.4)

    def wait_until(self, what, test, bound):
        deadline = time.monotonic() + bound
        while not test():
            self.alive()
            if time.monotonic() > deadline:
                shot = self.screen.save("not-reached")
                raise WalkFailed("not reached within %d s: %s (screenshot %s)" % (bound, what, shot))
            time.sleep(0.3)
        print("walk: %s" % what, flush=True)

    # -- the road ---------------------------------------------------------------------------

    def start(self):
        env = self.environment()
        address_file = os.path.join(self.home, "feed-address")
        feed_env = dict(env)
        self.feed = subprocess.Popen(
            [sys.executable, os.path.join(self.source, "tools/toolchain_feed/toolchain_feed.py"),
             "--address-file", address_file, "--spread", "2", "--padding-mb", "2",
             "--vellmarch-program", os.path.join(self.build, "bin/fake_vellmarch")],
            env=feed_env, stdout=open(os.path.join(self.out, "feed.log"), "w"), stderr=subprocess.STDOUT)
        self.wait_until("the stand-in feed is serving",
                        lambda: os.path.exists(address_file) and os.path.getsize(address_file) > 0, 20)
        with open(address_file) as f:
            address = f.read().strip()
        env["CORVANE_TOOLCHAIN_FEED"] = address
        env["PUB_HOSTED_URL"] = address
        self.app = subprocess.Popen([os.path.join(self.build, "bin/app_corvane")], env=env,
                                    stdout=open(self.app_log, "w"), stderr=subprocess.STDOUT)

        def window_shown():
            found = self.xdotool("search", "--onlyvisible", "--name", "^App Corvane$")
            ids = found.stdout.split()
            if not ids:
                return False
            geometry = self.xdotool("getwindowgeometry", "--shell", ids[0]).stdout
            values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            self.origin = (int(values["X"]), int(values["Y"]))
            self.size = (int(values["WIDTH"]), int(values["HEIGHT"]))
            return True

        self.wait_until("the window is shown", window_shown, 60)

    def center(self):
        return self.size[0] // 2, self.size[1] // 2

    def setup_and_install(self):
        cx, cy = self.center()
        # The setup dialog's Install button sits at its lower right.
        install = (cx + 209, cy + 95)
        self.wait_for("the setup screen offers Install",
                      lambda p: mostly(p, self.point(*install), is_accent), 60)
        self.screen.save("setup")
        self.click(*install, "Install")
        flutter = os.path.join(self.home, "home/develop/flutter/bin/flutter")
        new_project = (cx - 162, cy + 106)
        self.wait_for("the start page after the install",
                      lambda p: os.path.exists(flutter) and mostly(p, self.point(*new_project), is_accent)
                      and not mostly(p, self.point(*install), is_accent), 120)
        self.screen.save("start-page")
        return new_project

    def new_project(self, new_project):
        cx, cy = self.center()
        self.click(*new_project, "New Project")
        self.wait_for("the new-project dialog", lambda p: mostly(p, self.point(cx - 100, cy - 130), is_white), 20)
        time.sleep(0.5)
        self.type("walk_app")
        self.click(cx + 167, cy + 14, "Choose...")

        def picker_shown():
            return bool(self.xdotool("search", "--onlyvisible", "--name", "^Choose").stdout.split())

        self.wait_until("the folder picker", picker_shown, 20)
        time.sleep(0.5)
        location = os.path.join(self.home, "home/develop")
        self.type(location)
        self.key("Return")
        self.wait_until("the folder picker closed", lambda: not picker_shown(), 20)
        self.click(cx - 232, cy + 113, "the first editor")
        time.sleep(0.4)
        self.screen.save("new-project")
        self.click(cx + 207, cy + 183, "Create")
        project = os.path.join(location, "walk_app")
        self.wait_until("the project is created", lambda: os.path.isdir(project), 60)
        return project

    def dismiss_notices(self):
        cx, cy = self.center()
        starting = (cx + 193, cy + 76)
        self.wait_for("the startup notice", lambda p: mostly(p, self.point(*starting), is_accent), 60)
        self.screen.save("shell-startup-notice")
        self.click_until(*starting, "Dismiss", lambda p: not mostly(p, self.point(*starting), is_accent))
        started = (cx + 207, cy + 53)

        def started_shown(p):
            # Its Dismiss button is outlined: white with dark text, under a white dialog.
            return (mostly(p, self.point(cx + 56, cy + 24), is_white) and mostly(p, self.point(cx + 179, cy + 53), is_white)
                    and not mostly(p, self.point(*starting), is_accent))

        self.wait_for("the started notice", started_shown, 120)
        self.screen.save("shell-started-notice")
        self.click_until(*started, "Dismiss", lambda p: not started_shown(p))

    def preview_visible(self):
        # The stand-in client app's bar colour, inside the phone on the right half.
        bar = (0x3A, 0x5B, 0xD9)
        half = self.size[0] // 2
        self.wait_for("the client page is visible in the phone",
                      lambda p: p.count(self.origin[0] + half, self.origin[1] + 100, self.origin[0] + self.size[0],
                                        self.origin[1] + 300, bar, tolerance=10, step=3) > 200, 180)
        self.screen.save("preview")

    def show_logs(self):
        # The server log pane opens on the left, over where the preview's backdrop was.
        def pane_shown(p):
            return mostly(p, self.point(120, 420), lambda pixel: min(pixel) > 200)

        self.open_menu("Logs")
        self.choose_menu_item("Show Logs")
        self.wait_for("the server log pane, from Logs > Show Logs", pane_shown, 20)
        self.screen.save("server-log")

    def hot_restart(self):
        before = self.runner_messages("hotRestart")
        self.open_menu("Server")
        self.screen.save("server-menu")
        self.choose_menu_item("Hot Restart")
        self.wait_until("the runner got the hot restart from the Server menu",
                        lambda: self.runner_messages("hotRestart") > before, 30)
        time.sleep(1)
        self.screen.save("hot-restarted")

    def runner_messages(self, method):
        try:
            with open(self.runner_log) as f:
                return sum(1 for line in f if '"method":"%s"' % method in line.replace(" ", ""))
        except FileNotFoundError:
            return 0

    # Where the menu bar's titles sit (their centres, from the window's left edge, in the
    # system font the host's bar uses), and the items of the menus the walk uses. Separators and
    # disabled items are skipped by the keyboard.
    TITLES = {"App Corvane": 42, "File": 111, "Server": 238, "Logs": 290}
    ITEMS = {"Server": ["Hot Restart", "Full Restart"], "Logs": ["Show Logs"]}

    def open_menu(self, title):
        self.click(self.TITLES[title], 9, "the %s menu" % title)
        self.current_menu = title
        time.sleep(0.6)

    def choose_menu_item(self, title):
        # Opened with the pointer, a menu has no item active: the first Down reaches the first.
        for _ in range(self.ITEMS[self.current_menu].index(title) + 1):
            self.key("Down")
            time.sleep(0.15)
        self.key("Return")
        print("walk: chose %s > %s" % (self.current_menu, title), flush=True)

    def publish(self, project):
        cx, cy = self.center()
        self.click(self.size[0] - 171, 42, "Publish to Cloud")
        config = os.path.join(project, "walk_app_server", "nimbrel.yaml")
        # The dialog's terminal shows the stand-in CLI's question; typing goes to the program.
        self.wait_for("the publish dialog", lambda p: mostly(p, self.point(cx, cy - 200), is_white)
                      or mostly(p, self.point(cx, cy), is_white), 30)
        time.sleep(2)
        self.screen.save("publish-asks")
        self.type("walkdemo")
        self.key("Return")

        def answered():
            try:
                with open(config) as f:
                    return "walkdemo" in f.read()
            except FileNotFoundError:
                return False

        self.wait_until("the stand-in CLI took the answer", answered, 30)
        time.sleep(2)
        self.screen.save("published")
        self.click_until(cx + 335, cy + 126, "Done", lambda p: not mostly(p, self.point(cx - 10, cy + 123), is_white))
        self.screen.save("publish-closed")

    def close(self):
        self.key("ctrl+q")
        deadline = time.monotonic() + 30
        while self.app.poll() is None and time.monotonic() < deadline:
            time.sleep(0.2)
        if self.app.poll() is None:
            raise WalkFailed("the window closed but App Corvane did not end within 30 s")
        if self.app.returncode != 0:
            raise WalkFailed("App Corvane ended with status %d; its log: %s" % (self.app.returncode, self.app_log))
        print("walk: App Corvane ended", flush=True)

    def leftovers(self):
        """Processes of ours still there: with this walk as the subreaper, every descendant that
        outlived its parent is now a child of ours."""
        me = os.getpid()
        left = []
        deadline = time.monotonic() + 5
        while True:
            left = []
            for entry in os.listdir("/proc"):
                if not entry.isdigit():
                    continue
                try:
                    with open("/proc/%s/stat" % entry) as f:
                        stat = f.read()
                    with open("/proc/%s/cmdline" % entry, "rb") as f:
                        command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
                except OSError:
                    continue
                fields = stat[stat.rindex(")") + 2:].split()
                state, parent = fields[0], int(fields[1])
                if parent == me and state != "Z" and self.feed is not None and int(entry) != self.feed.pid:
                    left.append("%s %s" % (entry, command))
            if not left or time.monotonic() > deadline:
                return left
            time.sleep(0.3)

    def finish(self):
        if self.app is not None and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        if self.feed is not None:
            self.feed.terminate()
            self.feed.wait()
        shutil.rmtree(self.home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--out", required=True)
    options = parser.parse_args()
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    signal.signal(signal.SIGCHLD, signal.SIG_DFL)
    walk = Walk(options)
    status = 0
    try:
        walk.start()
        new_project = walk.setup_and_install()
        project = walk.new_project(new_project)
        walk.dismiss_notices()
        walk.preview_visible()
        walk.show_logs()
        walk.hot_restart()
        walk.publish(project)
        walk.close()
        left = walk.leftovers()
        if left:
            raise WalkFailed("processes left after App Corvane ended:\n  " + "\n  ".join(left))
        print("walk: the whole road, and nothing left running; screenshots in %s" % walk.out)
    except WalkFailed as failure:
        print("walk failed: %s" % failure, file=sys.stderr)
        status = 1
    finally:
        walk.finish()
        # Whatever is left is killed here, so a failed walk leaves nothing behind either.
        for line in walk.leftovers():
            try:
                os.kill(int(line.split()[0]), signal.SIGKILL)
            except OSError:
                pass
    return status


if __name__ == "__main__":
    sys.exit(main())
