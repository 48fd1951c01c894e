"""The harness of the end-to-end tests on Wayland compositors and GNOME
Shell: where they run (this machine, or the Debian tree of the release that
RELEASE names), the compositors, each run as nobody or as we are in a
runtime folder of its own, and the base class of their test groups."""

import contextlib
import glob
import os
import pty
import re
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import tty
import unittest

from harness import (RELEASES, TIMEOUT, Fixture, Pipes, cut_proxy, lines_of, listed,  # noqa: E402
                     missing, poll, release, require_gnu_time, run_peak)

# Where the compositors and wintitles run; a tree's own wintitles is the
# one its package installed.
PLACE = release()
EXE = os.environ.get("WINTITLES", "") if PLACE is None or PLACE.root == "" else "/usr/bin/wintitles"
BUILD = os.environ.get("BUILD_DIR", "")
FIXTURE = os.environ.get("WAYLAND_FIXTURE", "")
X11_FIXTURE = os.environ.get("X11_FIXTURE", "")
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]




def scratch_folder():
    """Where a folder that both sides reach is made: the /tmp of the tree
    where the compositors run, else this machine's."""
    return PLACE.root + "/tmp" if PLACE.root else None


def version(command):
    """What a program of the release says of its version, for the log."""
    try:
        said = subprocess.run(PLACE.command(command), capture_output=True, timeout=TIMEOUT)
    except OSError:
        return "?"
    return (said.stdout or said.stderr).decode(errors="replace").strip().splitlines()[0]

class SystemBus:
    """A bus daemon of our own, for the compositors that want a system bus:
    where /run/systemd/seats exists, those of mutter's ask logind on it and
    die at start (GNOME Shell) or never answer a client (GNOME Kiosk)
    without one, and kylin-wlcom dies without one. Its address is as the
    compositor sees it. A compositor run as nobody gets a daemon run as
    nobody, which alone it may speak to. Its folder goes when it stops."""

    def __init__(self, as_nobody=False):
        self.folder = tempfile.mkdtemp(prefix="wintitles-bus.", dir=scratch_folder())
        path = os.path.join(self.folder, "system_bus")
        if as_nobody:
            os.chown(self.folder, 65534, 65534)
        self.address = f"unix:path={PLACE.inside(path)}"
        self.process = subprocess.Popen(PLACE.command(
            (NOBODY if as_nobody else []) +
            ["dbus-daemon", "--session", "--nofork", f"--address={self.address}"]),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            poll(lambda: os.path.exists(path), "the system bus")
        except BaseException:
            self.stop()
            raise

    def stop(self):
        self.process.terminate()
        self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


class SessionCompositor:
    """A compositor of mutter's family started by a script of ours (start,
    which writes its session bus's address to $XDG_RUNTIME_DIR/bus and its
    pid to pid) in a session bus of its own, beside a system bus of ours;
    env adds to its environment, files to its runtime folder."""

    def __init__(self, start, env=None, files=None):
        self.system = SystemBus()
        try:
            self.server = Compositor(
                ["dbus-run-session", "--", "sh", "{runtime}/start"],
                env={"LANG": "C.UTF-8", "DBUS_SYSTEM_BUS_ADDRESS": self.system.address,
                     "NO_AT_BRIDGE": "1", **(env or {})},
                files={"start": start, **(files or {})}, as_nobody=False, main_pid_file="pid")
            bus = os.path.join(self.server.runtime, "bus")
            poll(lambda: os.path.exists(bus), "the session bus")
            with open(bus) as f:
                self.bus = f.read().strip()
            self.env = self.server.env(DBUS_SESSION_BUS_ADDRESS=self.bus)
        except BaseException:
            self.stop()
            raise

    def pid(self):
        with open(os.path.join(self.server.runtime, "pid")) as f:
            return int(f.read())

    def command(self, *command):
        """command where the compositor runs, on its session bus."""
        return subprocess.run(PLACE.command(list(command)),
                              env={k: PLACE.inside(v) for k, v in self.env.items()},
                              capture_output=True, stdin=subprocess.DEVNULL, timeout=TIMEOUT)

    def gdbus(self, method, *args, path, dest):
        return self.command("gdbus", "call", "--session", "--dest", dest, "--object-path", path,
                            "--method", method, *args)

    def stop(self):
        if hasattr(self, "server"):
            self.server.stop()
        self.system.stop()


# How a wlroots compositor starts headless, with software rendering.
WLR_HEADLESS = {"WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
                "WLR_LIBINPUT_NO_DEVICES": "1"}


# A command that writes the X display that a compositor gave it where the
# tests read it, whole.
REPORT_DISPLAY = ('echo "$DISPLAY" > "$XDG_RUNTIME_DIR/x-display.new" && '
                  'mv "$XDG_RUNTIME_DIR/x-display.new" "$XDG_RUNTIME_DIR/x-display"')


class Compositor:
    """A compositor run as nobody (or as we are, as_nobody=False) in a
    runtime folder of its own, which is also its home."""

    def __init__(self, command, env=None, files=None, as_nobody=True, main_pid_file=None):
        # Where the command's main process, if it is not the command itself,
        # writes its pid, in the runtime folder: it is the one stopped first.
        self.main_pid_file = main_pid_file
        # Reached from here as self.runtime, from the compositor's side as
        # self.inside.
        self.runtime = tempfile.mkdtemp(prefix="wintitles-wl.", dir=scratch_folder())
        self.inside = PLACE.inside(self.runtime)
        os.chmod(self.runtime, 0o700)
        for name, text in (files or {}).items():
            os.makedirs(os.path.dirname(os.path.join(self.runtime, name)), exist_ok=True)
            with open(os.path.join(self.runtime, name), "w") as f:
                f.write(text)
        for path in [self.runtime] + [os.path.join(self.runtime, n) for n in files or {}]:
            if as_nobody:
                os.chown(path, 65534, 65534)
        self.log = open(os.path.join(self.runtime, "log"), "wb")
        # Mesa finds the home folder by the user, not HOME: its shader cache
        # goes into the runtime folder, with everything else of the run.
        environment = {"PATH": "/usr/bin:/bin", "XDG_RUNTIME_DIR": self.inside,
                       "HOME": self.inside, "XDG_CACHE_HOME": self.inside + "/.cache",
                       **{k: v.format(runtime=self.inside) for k, v in (env or {}).items()}}
        command = [part.format(runtime=self.inside) for part in command]
        self.process = subprocess.Popen(PLACE.command(
                                        (NOBODY if as_nobody else []) + ["env", "-i"] +
                                        [f"{k}={v}" for k, v in environment.items()] + command),
                                        stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        # The test command stops what is left of it should this process be
        # killed before it can.
        self.leftover = None
        if os.environ.get("WINTITLES_RUN_DIR"):
            self.leftover = os.path.join(os.environ["WINTITLES_RUN_DIR"],
                                         f"session.{self.process.pid}")
            open(self.leftover, "w").close()
        try:
            poll(lambda: self.socket() is not None or self.process.poll() is not None,
                 "the compositor's socket")
            if self.socket() is None:
                raise AssertionError("the compositor did not start: " + self.read_log())
        except BaseException:
            self.stop()
            raise

    def kill_stragglers(self):
        """Kills every process whose environment names this runtime folder,
        until none is left: a child that made a session of its own outlives
        the process group, orphaned."""
        marker = b"XDG_RUNTIME_DIR=" + self.inside.encode()
        for _ in range(10):
            found = False
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    with open(f"/proc/{pid}/environ", "rb") as f:
                        environment = f.read().split(b"\0")
                except OSError:
                    continue  # gone, or a kernel thread
                if marker in environment and int(pid) != os.getpid():
                    found = True
                    with contextlib.suppress(ProcessLookupError):
                        os.kill(int(pid), signal.SIGKILL)
            if not found:
                return
            time.sleep(0.05)

    def own_x_display(self):
        """The X display whose lock file names a process of this compositor
        (found by its runtime folder, as kill_stragglers finds them): Mir,
        Enlightenment and Lomiri listen for X clients themselves. A stale
        lock of a compositor that was killed names no such process."""
        marker = b"XDG_RUNTIME_DIR=" + self.inside.encode()
        numbers = []
        for lock in glob.glob(PLACE.root + "/tmp/.X*-lock"):
            try:
                with open(lock) as f:
                    pid = int(f.read())
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if marker in f.read().split(b"\0"):
                        numbers.append(int(os.path.basename(lock)[2:-5]))
            except (OSError, ValueError):
                pass
        return f":{min(numbers)}" if numbers else None

    def report_x_display(self):
        """Writes own_x_display to x-display in the runtime folder, where the
        tests read the other compositors' from, once it is there."""
        poll(lambda: self.own_x_display() is not None, "the compositor's X display")
        with open(os.path.join(self.runtime, "x-display"), "w") as f:
            f.write(self.own_x_display() + "\n")

    def socket(self):
        """The name of the compositor's socket (sway skips wayland-0)."""
        names = [n for n in os.listdir(self.runtime)
                 if n.startswith("wayland-") and not n.endswith(".lock")]
        return names[0] if names else None

    def ipc(self):
        """The path of sway's IPC socket, for swaymsg where sway runs."""
        return next(os.path.join(self.inside, name) for name in os.listdir(self.runtime)
                    if name.startswith("sway-ipc"))

    def read_log(self):
        with open(os.path.join(self.runtime, "log"), "rb") as f:
            return f.read().decode(errors="replace")[-2000:]

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket())
        env.update(extra)
        return env

    def stop(self, grace=TIMEOUT):
        main = None
        if self.main_pid_file:
            try:
                with open(os.path.join(self.runtime, self.main_pid_file)) as f:
                    main = int(f.read())
            except (OSError, ValueError):
                pass
        if self.process.poll() is None:
            # The compositor alone first, so that it cleans up after itself.
            if main:
                try:
                    os.kill(main, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            else:
                self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        # Then whatever it started and left behind: its process group, and
        # what left that group (cage's and kylin-wlcom's commands, a
        # desktop's daemons), found by the runtime folder it was given.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.kill_stragglers()
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)
        if self.leftover:
            os.unlink(self.leftover)
            self.leftover = None


class WaylandTest(Pipes, unittest.TestCase):
    tools = []
    # Whether the group measures peak memory (run_measured), with GNU time.
    measured = False

    @classmethod
    def setUpClass(cls):
        for tool in cls.tools + ["setpriv"]:
            if PLACE.which(tool) is None:
                raise missing(f"{tool} is not installed on {RELEASES[PLACE.name]}")
        if cls.measured:
            require_gnu_time()
        # XWayland run as nobody would make the X socket folder its own,
        # and KWin, run as root, then refuses it.
        if not os.path.exists("/tmp/.X11-unix"):
            os.mkdir("/tmp/.X11-unix")
            os.chmod("/tmp/.X11-unix", 0o1777)

    def setUp(self):
        self.token = b"wl" + secrets.token_hex(4).encode()

    @classmethod
    def describe(cls, what):
        """Names the release and the compositor in every failure's log."""
        print(f"== {cls.__name__} on {RELEASES[PLACE.name]}: {what}", file=sys.stderr, flush=True)

    @staticmethod
    def wintitles(env, exe=None):
        """The command and environment that run wintitles (or exe) where the
        compositor runs, with env's paths as it sees them."""
        return PLACE.command([exe or EXE]), {k: PLACE.inside(v) for k, v in env.items()}

    def run_wintitles(self, env, stdin=subprocess.DEVNULL, exe=None):
        """wintitles where the compositor runs, with env's paths as it sees
        them."""
        command, env = self.wintitles(env, exe)
        process = subprocess.Popen(command, stdin=stdin, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=env)
        out, err = process.communicate(timeout=TIMEOUT)
        return process.returncode, out, err

    def run_measured(self, env, error_locale=None, exe=None, timeout=TIMEOUT):
        """(status, out, err, seconds, peak RSS in KiB) of wintitles (or
        exe) where the compositor runs. GNU time takes the peak: a child of
        this process would start with all of its memory. With error_locale,
        standard error is a terminal (raw) of that locale, else a pipe."""
        if error_locale is not None:
            env = dict(env, LC_ALL=error_locale)
        command, env = self.wintitles(env, exe)
        master = slave = None
        if error_locale is not None:
            master, slave = pty.openpty()
            tty.setraw(slave)
            self.addCleanup(os.close, master)
        started = time.monotonic()
        try:
            process, peak = run_peak(command, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=slave or subprocess.PIPE,
                                     timeout=timeout)
        finally:
            if slave is not None:
                os.close(slave)
        seconds = time.monotonic() - started
        err = process.stderr
        if master is not None:
            err = b""
            with contextlib.suppress(OSError):  # EIO: the terminal's last writer has gone
                while chunk := os.read(master, 65536):
                    err += chunk
        return process.returncode, process.stdout, err, seconds, peak

    # A listing that a compositor hangs or floods ends within the deadline
    # and a second, with its peak RSS at most this, KiB: 65536 toplevels
    # kept, and libwayland's objects for them, come to some 20 MiB.
    DEADLINE = 5
    MOST = 64 * 1024

    def assertEnds(self, result, status, lines, message, late):
        """run_measured's result: the status, the lines, the message, in
        time (having waited out the deadline, where late) and in bounded
        memory."""
        code, out, err, seconds, peak = result
        self.assertEqual((code, out, err),
                         (status, b"".join(listed(line) for line in lines),
                          b"wintitles: " + message + b"\n" if message else b""))
        self.assertLess(seconds, self.DEADLINE + 1)
        if late:
            self.assertGreaterEqual(seconds, self.DEADLINE)
        # A sanitizer's shadow memory and quarantine are no listing's.
        if "ASAN_OPTIONS" not in os.environ:
            self.assertLess(peak, self.MOST)

    def serve_socket(self, serve, *args):
        """A Unix socket of our own whose one client serve(listener, *args)
        answers in a thread; returns its path and the thread."""
        folder = tempfile.mkdtemp(dir=scratch_folder())
        self.addCleanup(shutil.rmtree, folder)
        path = os.path.join(folder, "socket")
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(path)
        self.addCleanup(listener.close)
        listener.listen(1)
        thread = threading.Thread(target=serve, args=(listener, *args))
        thread.start()
        return path, thread

    def cut_socket(self, server, limit, cut=None):
        """A socket served by cut_proxy, which passes on to the Unix socket
        server; returns its path and the proxy's thread."""
        return self.serve_socket(cut_proxy, server, limit, cut)

    # Whom the X clients run as: the compositor's user, where its XWayland
    # lets in no other.
    x_user = []

    def x_client(self, title, command=("xmessage", "x", "-title")):
        """An X client on the compositor's XWayland (the class's x_env), for
        as long as the test runs: an xmessage, or the command, whose last
        word is its title option."""
        client = subprocess.Popen(PLACE.command(self.x_user + list(command) +
                                                [title.decode()]),
                                  env=self.x_env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(client.wait)
        self.addCleanup(client.terminate)

    def token_lines(self, out):
        return [line for line in lines_of(self, out) if line.startswith(self.token)]

    def toplevels(self, env, *args):
        return Fixture([FIXTURE, *args], env=env)

    def check_churn(self, stable_count, runs):
        """Each stable toplevel listed once, while 50 others open and close
        as fast as the compositor lets them."""
        t = self.token
        stable = [t + b" stable %d" % i for i in range(stable_count)]
        with self.toplevels(self.env, *(f"title:{s.hex()}" for s in stable)), \
                self.toplevels(self.env, "churn:50"):
            self.listing_holds(self.env, [listed(s) for s in stable])
            for _ in range(runs):
                status, out, err = self.run_wintitles(self.env)
                self.assertEqual((status, err), (0, b""))
                lines = lines_of(self, out)
                for s in stable:
                    self.assertEqual(lines.count(s), 1, s)

    def listing_holds(self, env, expected, count=None):
        """Polls until every expected line is listed: the compositor maps
        the fixture's toplevels on its own time."""
        def ready():
            out = self.run_wintitles(env)[1]
            return all(line in out for line in expected) and (
                count is None or out.count(self.token) >= count)
        poll(ready, "the toplevels to be listed")

class TitlesChanging:
    """Mixin: titles that change while wintitles lists."""

    def test_titles_changing_during_the_listing(self):
        # 20 toplevels retitled as fast as the compositor takes it: each is
        # listed once, with one whole title.
        pattern = re.compile(rb"retitle (\d+) (\d+)")
        with self.toplevels(self.env, "retitle:20"):
            poll(lambda: self.run_wintitles(self.env)[1].count(b"retitle ") == 20,
                 "the toplevels to be listed")
            for _ in range(10):
                status, out, err = self.run_wintitles(self.env)
                self.assertEqual((status, err), (0, b""))
                lines = [line for line in lines_of(self, out) if line.startswith(b"retitle")]
                self.assertTrue(all(pattern.fullmatch(line) for line in lines), lines)
                self.assertEqual(sorted(int(pattern.fullmatch(line)[1]) for line in lines),
                                 list(range(20)))

def x_display_of(pid):
    """The X display whose lock file names the process: KWin 6 and mutter
    listen for X clients themselves and start XWayland when one comes."""
    numbers = []
    for lock in glob.glob(PLACE.root + "/tmp/.X*-lock"):
        try:
            with open(lock) as f:
                if int(f.read()) == pid:
                    numbers.append(int(os.path.basename(lock)[2:-5]))
        except (OSError, ValueError):
            pass
    return f":{min(numbers)}" if numbers else None
