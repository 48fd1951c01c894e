#!/usr/bin/env python3
"""End-to-end tests of the Linux wintitles on Wayland compositors.

Usage: wayland_test.py GROUP, where GROUP is one of the TestCase classes
below. RELEASE names where the compositors run: Debian 12 here (sway 1.7,
KWin 5.27), or the Debian 13 or unstable tree that the test command holds,
where wintitles is the one that the package installed there. Sway and the
other wlroots compositors run headless with the pixman renderer; weston
stands for a compositor that offers no list. Most compositors refuse to
run as root, so each runs as nobody, with a private XDG_RUNTIME_DIR, and
is stopped when its group ends.
"""

import fcntl
import glob
import os
import re
import secrets
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "x11"))
from harness import (RELEASES, TIMEOUT, Fixture, OfferedAt, Pipes, cut_proxy, listed,  # noqa: E402
                     release, run_group, wait_for_line)

# Where the compositors and wintitles run; a tree's own wintitles is the
# one its package installed.
PLACE = release()
EXE = os.environ.get("WINTITLES", "") if PLACE is None or PLACE.root == "" else "/usr/bin/wintitles"
BUILD = os.environ.get("BUILD_DIR", "")
FIXTURE = os.environ.get("WAYLAND_FIXTURE", "")
X11_FIXTURE = os.environ.get("X11_FIXTURE", "")
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def poll(ready, what):
    deadline = time.monotonic() + TIMEOUT
    while not ready():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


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


def kwin_version():
    """KWin's version, as its package says: the installed kwin_wayland
    carries a file capability that exec refuses here."""
    said = subprocess.run(PLACE.command(["dpkg-query", "-W", "-f", "${Version}", "kwin-wayland"]),
                          capture_output=True, timeout=TIMEOUT)
    return said.stdout.decode()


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
        # Then whatever it started and left behind.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)
        if self.leftover:
            os.unlink(self.leftover)
            self.leftover = None


class WaylandTest(Pipes, unittest.TestCase):
    tools = []

    @classmethod
    def setUpClass(cls):
        for tool in cls.tools + ["setpriv"]:
            if PLACE.which(tool) is None:
                message = f"{tool} is not installed on {RELEASES[PLACE.name]}"
                # A tree that the test command made has every tool its tests use.
                if PLACE.root and os.environ.get("WINTITLES_REQUIRE_TREES"):
                    raise AssertionError(message)
                raise unittest.SkipTest(message)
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

    def x_client(self, title):
        """An xmessage on the compositor's XWayland (the class's x_env), for
        as long as the test runs."""
        client = subprocess.Popen(PLACE.command(self.x_user + ["xmessage", "-title",
                                                               title.decode(), "x"]),
                                  env=self.x_env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(client.wait)
        self.addCleanup(client.terminate)

    def token_lines(self, out):
        return [line for line in out.split(b"\r\n") if line.startswith(self.token)]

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
                lines = out.split(b"\r\n")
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


def bound_lists(err):
    """The toplevel lists that wintitles bound, from its WAYLAND_DEBUG log."""
    return re.findall(rb'wl_registry[@#]\d+\.bind\(\d+, "(ext_foreign_toplevel_list_v1|'
                      rb'zwlr_foreign_toplevel_manager_v1)"', err)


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
                lines = [line for line in out.split(b"\r\n") if line.startswith(b"retitle")]
                self.assertTrue(all(pattern.fullmatch(line) for line in lines), lines)
                self.assertEqual(sorted(int(pattern.fullmatch(line)[1]) for line in lines),
                                 list(range(20)))


class ChosenList:
    """Mixin: which list wintitles reads where the compositor offers both
    the standard one and wlroots' (the standard), or wlroots' alone."""
    standard = {}  # release: whether its compositor offers the standard list

    def test_standard_list_read_where_offered(self):
        if PLACE.name not in self.standard:
            self.skipTest(f"not measured on {RELEASES[PLACE.name]}")
        t = self.token
        with self.toplevels(self.env, f"title:{(t + b' chosen').hex()}"):
            self.listing_holds(self.env, [listed(t + b" chosen")])
            status, out, err = self.run_wintitles(dict(self.env, WAYLAND_DEBUG="1"))
        self.assertEqual(status, 0)
        self.assertIn(listed(t + b" chosen"), out)
        expected = (b"ext_foreign_toplevel_list_v1" if self.standard[PLACE.name]
                    else b"zwlr_foreign_toplevel_manager_v1")
        self.assertEqual(bound_lists(err), [expected])

    def test_xwayland_window_listed_once(self):
        # The compositor's list holds its XWayland windows too, so X11 is
        # not read besides it.
        x_display = os.path.join(self.server.runtime, "x-display")
        poll(lambda: os.path.exists(x_display), "XWayland")
        with open(x_display) as f:
            display = f.read().strip()
        title = self.token.decode() + " on XWayland café"

        def start():
            return subprocess.Popen(PLACE.command(NOBODY + ["env", f"DISPLAY={display}",
                                                            "LANG=C.UTF-8", "xmessage",
                                                            "-title", title, "x"]),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        client = [start()]
        started = [time.monotonic()]
        # What the X server held each time a client was given up, for the
        # report.
        given_up = []

        def shown():
            # A compositor that starts XWayland at the first X client may not
            # have it ready for that client on a busy machine: it starts
            # again. So does one that is still unlisted after 15 s, since a
            # window that XWayland maps before the compositor's window
            # manager is up may never be managed.
            if client[0].poll() is None and time.monotonic() - started[0] > 15:
                given_up.append(subprocess.run(
                    PLACE.command(NOBODY + ["env", f"DISPLAY={display}", "xwininfo", "-root",
                                           "-tree"]),
                    capture_output=True).stdout.decode(errors="replace"))
                client[0].terminate()
                client[0].wait()
            if client[0].poll() is not None:
                client[0] = start()
                started[0] = time.monotonic()
            return listed(title.encode()) in self.run_wintitles(self.env)[1]
        try:
            try:
                poll(shown, "the XWayland window to be listed")
            except AssertionError as error:
                raise AssertionError(f"{error}; the X windows of each client given up: "
                                     f"{given_up}; the compositor's log: "
                                     f"{self.server.read_log()}")
            status, out, err = self.run_wintitles(dict(self.env, DISPLAY=display))
        finally:
            client[0].terminate()
            client[0].wait()
        self.assertEqual((status, err), (0, b""))
        self.assertEqual(out.count(listed(title.encode())), 1)

    # release: the order the compositor gives, as measured ("newest" first,
    # or "oldest"): neither list carries the stacking order.
    order = {}

    def test_compositors_order(self):
        if PLACE.name not in self.order:
            self.skipTest(f"not measured on {RELEASES[PLACE.name]}")
        t = self.token
        titles = [t + b" %d" % i for i in range(5)]
        with self.toplevels(self.env, *(f"title:{title.hex()}" for title in titles)):
            self.listing_holds(self.env, [listed(title) for title in titles])
            out = self.run_wintitles(self.env)[1]
        lines = [line for line in out.split(b"\r\n") if line.startswith(t)]
        self.assertEqual(lines, titles[::-1] if self.order[PLACE.name] == "newest" else titles)


class Sway(ChosenList, TitlesChanging, WaylandTest):
    tools = ["sway", "swaymsg", "Xwayland"]
    standard = {"debian12": False, "debian13": True, "unstable": True}
    order = {"debian12": "newest", "debian13": "newest", "unstable": "oldest"}

    # release: the layouts, for the shared sway's 300 windows and the
    # burst's 1,000, in which sway makes and closes them soonest, as
    # measured. A new tiled window resizes every other one; a new tab
    # draws every tab's title again. Tiled, sway 1.12 takes a minute and
    # more to map 1,000 windows and 1.10 some 40 s, where tabbed they take
    # 6 s; 1.7 is faster tiled, and so is 1.10 with 300.
    TABBED = "workspace_layout tabbed\n"
    layout = {"debian12": ("", ""), "debian13": ("", TABBED), "unstable": (TABBED, TABBED)}

    @classmethod
    def start_sway(cls, burst=False):
        layout = cls.layout[PLACE.name][burst]
        config = f"xwayland enable\nexec sh -c '{REPORT_DISPLAY}'\n{layout}"
        return Compositor(["sway", "-c", "{runtime}/config"], env=WLR_HEADLESS,
                          files={"config": config})

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.sway = cls.server = cls.start_sway()
        cls.env = cls.sway.env()
        cls.describe(version(["sway", "--version"]))

    @classmethod
    def tearDownClass(cls):
        cls.sway.stop()

    def test_titles_byte_exact(self):
        t = self.token
        a253 = t + b"a" * (253 - len(t))
        across = t + b"b" * (252 - len(t)) + "é".encode()      # 254 bytes: é across the cut
        euros = t + "€".encode() * 100                         # 310 bytes
        cases = [
            (t + b" ascii", listed(t + b" ascii")),
            (t + " Привет café 😀".encode(), listed(t + " Привет café 😀".encode())),
            (a253, listed(a253)),
            (across, listed(across[:252])),
            (euros, listed(euros[:len(t) + 3 * ((253 - len(t)) // 3)])),
            (t + b" twin", listed(t + b" twin")),
            (t + b" twin", listed(t + b" twin")),
        ]
        if PLACE.name == "debian12":
            # A stray byte is Latin-1, and the UTF-8 around it stays. Newer
            # compositors refuse such a title from a native client.
            cases.append((t + " naïve café ".encode() + b"\xff",
                          listed(t + " naïve café ÿ".encode())))
        args = [f"title:{given.hex()}" for given, _ in cases] + ["title:", "untitled"]
        expected = [line for _, line in cases]
        with self.toplevels(self.env, *args):
            self.listing_holds(self.env, expected, count=len(cases))
            status, out, err = self.run_wintitles(self.env)
        self.assertEqual((status, err), (0, b""))
        self.assertListed(out, t, expected)
        self.assertNotIn(b"\r\n\r\n", b"\r\n" + out)

    def test_toplevels_closing_during_the_listing(self):
        self.check_churn(stable_count=10, runs=20)

    def test_burst_of_long_titles_is_whole_or_a_failure(self):
        # Sway 1.7 drops a client whose events overflow the socket (about
        # 200 KB): 1,000 titles of 250 bytes do. Either way, the list is
        # never shortened in silence. Sway 1.12 takes a minute and more to
        # close 1,000 windows, and heeds neither clients nor SIGTERM
        # meanwhile: the burst has a sway of its own, killed before the
        # windows go.
        title = self.token + b"L" * 240
        sway = self.start_sway(burst=True)
        self.addCleanup(sway.stop, grace=5)
        env = sway.env()

        def mapped():
            return subprocess.run(PLACE.command(["swaymsg", "-s", sway.ipc(), "-t",
                                                 "get_tree"]),
                                  capture_output=True).stdout.count(title)
        with self.toplevels(env, f"many:1000:{title.hex()}"):
            poll(lambda: mapped() >= 1000, "the toplevels to be mapped")
            status, out, err = self.run_wintitles(env)
            # Where it heeds SIGTERM it cleans up its X display's files.
            sway.stop(grace=2)
        if status == 0:
            self.assertEqual((out.count(listed(title)), err), (1000, b""))
        else:
            self.assertEqual((status, out, err),
                             (1, b"", b"wintitles: lost the connection to the Wayland compositor\n"))

    def proxy(self, limit, cut=None):
        return self.cut_socket(os.path.join(self.sway.runtime, self.sway.socket()), limit, cut)

    def test_compositor_gone_mid_listing(self):
        t = self.token
        with self.toplevels(self.env, f"many:300:{(t + b' many').hex()}"):
            self.listing_holds(self.env, [], count=300)
            path, thread = self.proxy(8000)
            status, out, err = self.run_wintitles(dict(self.env, WAYLAND_DISPLAY=path))
            thread.join(TIMEOUT)
        self.assertEqual((status, err), (1, b"wintitles: lost the connection to the Wayland "
                                            b"compositor\n"))
        self.assertEqual(out, b"", "no shortened list")


    def test_list_in_hand_is_finished_when_the_compositor_goes(self):
        # The whole list has arrived when wintitles waits on a full pipe;
        # the compositor going then takes no line away.
        title = self.token + b" in hand " + b"h" * 100
        with self.toplevels(self.env, f"many:300:{title.hex()}"):
            self.listing_holds(self.env, [], count=300)
            cut = threading.Event()
            path, thread = self.proxy(1 << 30, cut)
            read_end, write_end = os.pipe()
            self.addCleanup(os.close, read_end)
            fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, 4096)
            command, env = self.wintitles(dict(self.env, WAYLAND_DISPLAY=path))
            process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=write_end,
                                       stderr=subprocess.PIPE, env=env)
            os.close(write_end)
            self.addCleanup(process.wait)
            self.addCleanup(process.kill)
            poll(lambda: os.path.exists(f"/proc/{process.pid}/syscall") and
                 open(f"/proc/{process.pid}/syscall").read().split()[:1] == ["1"] and
                 unread(read_end) > 4096 - 128, "wintitles to wait on the full pipe")
            cut.set()
            thread.join(TIMEOUT)
            out = b""
            while chunk := os.read(read_end, 65536):
                out += chunk
            err = process.stderr.read()
            process.stderr.close()
            status = process.wait(TIMEOUT)
        self.assertEqual((status, err), (0, b""))
        self.assertEqual(out, listed(title) * 300)

    def test_connection_handed_over(self):
        t = self.token
        handed = socket.socket(socket.AF_UNIX)
        self.addCleanup(handed.close)
        handed.connect(os.path.join(self.sway.runtime, self.sway.socket()))
        env = dict(self.env, WAYLAND_SOCKET=str(handed.fileno()))
        del env["WAYLAND_DISPLAY"]
        with self.toplevels(self.env, f"title:{(t + b' handed').hex()}"):
            self.listing_holds(self.env, [listed(t + b" handed")])
            command, env = self.wintitles(env)
            process = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                                     env=env, pass_fds=[handed.fileno()], timeout=TIMEOUT)
        self.assertEqual((process.returncode, process.stderr), (0, b""))
        self.assertIn(listed(t + b" handed"), process.stdout)


# What a Plasma session sets, for KWin 6.3 to find desktop files (and so its
# grants) at all: the applications menu that the session names. The menu
# is plasma-workspace's in a real session; this one takes every entry.
PLASMA_MENU = """<Menu><Name>Applications</Name><DefaultAppDirs/><DefaultDirectoryDirs/>
<Include><All/></Include></Menu>
"""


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


class EveryToplevel:
    """Mixin: a compositor's native toplevels, each once, titles cut as any."""

    def test_every_toplevel_once(self):
        t = self.token
        cases = [(t + b" ascii", t + b" ascii"),
                 (t + " Привет café 😀".encode(), t + " Привет café 😀".encode()),
                 (t + b" " + b"a" * 300, (t + b" " + b"a" * 300)[:253]),
                 (t + b" twin", t + b" twin"), (t + b" twin", t + b" twin")]
        expected = [listed(line) for _, line in cases]
        with self.toplevels(self.env, *(f"title:{given.hex()}" for given, _ in cases),
                            "title:", "untitled"):
            self.listing_holds(self.env, expected, count=len(cases))
            status, out, err = self.run_wintitles(self.env)
        self.assertEqual((status, err), (0, b""))
        self.assertListed(out, t, expected)

    def test_toplevels_closing_during_the_listing(self):
        self.check_churn(stable_count=5, runs=10)


class Wlroots(EveryToplevel, ChosenList, TitlesChanging, WaylandTest):
    """Another wlroots compositor, headless, run as nobody: its native
    toplevels, each once, in its own order."""
    compositor = None  # the command
    config = None  # the file, in its home, that starts a command with it

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = Compositor(cls.compositor, env=cls.environment(),
                                files={cls.config[0]: cls.config[1].format(REPORT_DISPLAY)})
        cls.env = cls.server.env()
        cls.describe(version([cls.program or cls.compositor[0], cls.version_option]))

    program = None  # the compositor's program, where the command is a wrapper
    version_option = "--version"

    @classmethod
    def environment(cls):
        return dict(WLR_HEADLESS)

    # How long it is given to end after SIGTERM.
    grace = TIMEOUT

    @classmethod
    def tearDownClass(cls):
        cls.server.stop(grace=cls.grace)


class Labwc(Wlroots):
    compositor = ["labwc"]
    config = (".config/labwc/autostart", "{}\n")
    tools = ["labwc"]
    standard = {"debian13": True, "unstable": True}
    order = {"debian13": "newest", "unstable": "oldest"}


class Wayfire(Wlroots):
    compositor = ["wayfire"]
    config = (".config/wayfire.ini", "[core]\nxwayland = true\n[autostart]\nx = sh -c '{}'\n")
    tools = ["wayfire"]
    standard = {"unstable": False}
    order = {"unstable": "newest"}


class Cage(Wlroots):
    """cage, a kiosk: it runs one command, a shell here that says its X
    display and waits, and ends with it."""
    compositor = ["cage", "--", "sh", "{runtime}/start"]
    config = ("start", "{}\nexec sleep 1000000\n")
    tools = ["cage"]
    version_option = "-v"
    # cage heeds SIGTERM only once its command has ended, which it never
    # does here.
    grace = 2
    standard = {"unstable": False}
    order = {"unstable": "oldest"}


class Kylin(Wlroots):
    """kylin-wlcom, the UKUI desktop's compositor. It wants a session and a
    system bus, and ends when the command it starts with -s ends. It takes
    the headless backend only through wlroots' own choice, which it makes
    where WAYLAND_DISPLAY is set, and software rendering only when told."""
    compositor = ["dbus-run-session", "--", "kylin-wlcom", "-s", "sh {runtime}/start"]
    config = ("start", "{}\nexec sleep 1000000\n")
    program = "kylin-wlcom"
    tools = ["kylin-wlcom", "dbus-run-session", "dbus-daemon"]
    standard = {"unstable": False}
    order = {"unstable": "oldest"}

    @classmethod
    def environment(cls):
        cls.system = SystemBus(as_nobody=True)
        return dict(WLR_HEADLESS, DBUS_SYSTEM_BUS_ADDRESS=cls.system.address,
                    WAYLAND_DISPLAY="wayland-none", KYWC_RENDERER="pixman",
                    KYWC_RENDERER_ALLOW_SOFTWARE="1")

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.system.stop()


def start_mir(*extra):
    """Mir's demo shell on its virtual output, with X11, run as nobody; its
    X display is written to x-display in its runtime folder, as the other
    compositors' are. Mir's XWayland takes X clients of its own user only."""
    mir = Compositor(["miral-shell", "--platform-display-libs", "mir:virtual",
                      "--virtual-output", "1280x800", "--platform-rendering-libs",
                      "mir:egl-generic", "--console-provider", "none", "--enable-x11", "1",
                      *extra])
    try:
        poll(lambda: x_display_of(mir.process.pid) is not None, "Mir's X display")
        with open(os.path.join(mir.runtime, "x-display"), "w") as f:
            f.write(x_display_of(mir.process.pid) + "\n")
    except BaseException:
        mir.stop()
        raise
    return mir


class Mir(EveryToplevel, ChosenList, TitlesChanging, WaylandTest):
    """Mir's demo shell, which offers the lists only where it is told to:
    here both, of which wintitles reads the standard one."""
    tools = ["miral-shell", "Xwayland"]
    standard = {"unstable": True}
    order = {"unstable": "newest"}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = start_mir("--add-wayland-extensions",
                               "ext_foreign_toplevel_list_v1:zwlr_foreign_toplevel_manager_v1")
        cls.env = cls.server.env()
        cls.describe("miral-shell " + version(["miral-shell", "--version"]))

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()


class MirNoList(WaylandTest):
    """Mir as it starts by default, without the lists: the X11 windows are
    listed, Mir's own "Mir XWM" among them, after the warning."""
    tools = ["miral-shell", "Xwayland", "xmessage"]

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = start_mir()
        cls.env = cls.server.env()
        with open(os.path.join(cls.server.runtime, "x-display")) as f:
            cls.x_env = {"PATH": "/usr/bin:/bin", "DISPLAY": f.read().strip()}
        cls.describe("miral-shell " + version(["miral-shell", "--version"]))

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    # wintitles and the X clients run as Mir's own user, whom alone its
    # XWayland lets in.
    x_user = NOBODY

    def wintitles(self, env, exe=None):
        command, env = super().wintitles(env, exe)
        return PLACE.command(self.x_user + [exe or EXE]), env

    def test_x11_windows_with_a_warning(self):
        title = self.token + b" on Mir's XWayland"
        self.x_client(title)
        env = dict(self.env, DISPLAY=self.x_env["DISPLAY"])
        poll(lambda: listed(title) in self.run_wintitles(env)[1], "the X11 window")
        status, out, err = self.run_wintitles(env)
        self.assertEqual((status, err), (0, b"wintitles: the Wayland compositor offers no window "
                                            b"list: only X11 windows are listed\n"))
        self.assertEqual(out.count(listed(title)), 1)
        self.assertIn(listed(b"Mir XWM"), out)

    def test_without_display_one_message(self):
        self.assertEqual(self.run_wintitles(self.env), (
            1, b"", b"wintitles: the Wayland compositor offers no window list, and DISPLAY is "
                    b"not set\n"))


class Wlmaker(WaylandTest):
    """wlmaker, a wlroots compositor that offers neither list."""
    tools = ["wlmaker"]

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = Compositor(["wlmaker"], env=WLR_HEADLESS)
        cls.env = cls.server.env()
        cls.describe(version(["wlmaker", "--version"]))

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def test_no_window_list(self):
        self.assertEqual(self.run_wintitles(self.env), (
            1, b"", b"wintitles: the Wayland compositor offers no window list, and DISPLAY is "
                    b"not set\n"))


def start_kwin(env, files):
    """Headless KWin with XWayland, run as we are, with env and the files
    in its home; returns the compositor, its X display and its version."""
    said = kwin_version()
    major = int(said.split(":")[-1].split(".")[0])
    # The installed kwin_wayland carries a file capability that exec
    # refuses in a container; a copy carries none, and keeps the name by
    # which KWin finds its Qt platform plugin. It is removed with the
    # runtime folder.
    start = ('echo $$ > "$XDG_RUNTIME_DIR/pid" && cp "$0" "$XDG_RUNTIME_DIR/kwin_wayland" && '
             'exec "$XDG_RUNTIME_DIR/kwin_wayland" "$@"')
    arguments = [PLACE.which("kwin_wayland"), "--virtual", "--no-lockscreen",
                 "--no-global-shortcuts", "--no-kactivities", "--socket", "wayland-kwin",
                 "--width", "1920", "--height", "1080", "--xwayland"]
    if major >= 6:
        # KWin 6 dies at the first X client without a session bus.
        command = ["dbus-run-session", "--", "sh", "-c", start] + arguments
        env = dict(env, XDG_MENU_PREFIX="plasma-", XDG_CONFIG_DIRS="{runtime}/xdg")
        files = dict(files, **{"xdg/menus/plasma-applications.menu": PLASMA_MENU})
    else:
        # Each further argument is one command line for KWin to start.
        command = ["sh", "-c", start] + arguments + ["sh {runtime}/report-display"]
        files = dict(files, **{"report-display": REPORT_DISPLAY + "\n"})
    kwin = Compositor(command, env=env, files=files, as_nobody=False, main_pid_file="pid")
    try:
        if major >= 6:
            with open(os.path.join(kwin.runtime, "pid")) as f:
                pid = int(f.read())
            poll(lambda: x_display_of(pid) is not None, "XWayland's display")
            return kwin, x_display_of(pid), said
        x_display = os.path.join(kwin.runtime, "x-display")
        poll(lambda: os.path.exists(x_display), "XWayland")
        with open(x_display) as f:
            return kwin, f.read().strip(), said
    except BaseException:
        kwin.stop()
        raise


class KWinBase(WaylandTest):
    """Headless KWin, Plasma's compositor, with XWayland, run as we are.
    KWin offers its window list only to a program that an installed desktop
    file names by its path. On Debian 12 the build's program is granted by
    one in KWin's home, and the program that `cmake --install` puts in a
    scratch prefix by the file installed with it; in a tree, the packaged
    wintitles by the file its package installed. A group whose tests put a
    proxy between KWin and wintitles runs KWin without that check: KWin 6
    grants a program it finds by a desktop file only now and then where
    the program is a script's Python."""
    tools = ["kwin_wayland", "Xwayland", "xmessage", "xdotool"]
    proxied = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.prefix = tempfile.mkdtemp(prefix="wintitles-prefix.", dir=scratch_folder())
        grants = {}
        env = {"KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1"} if cls.proxied else {}
        data_dirs = "/usr/share"
        if PLACE.root:
            cls.installed = EXE
        else:
            installed = subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix],
                                       capture_output=True)
            if installed.returncode != 0:
                raise AssertionError(installed.stderr.decode())
            cls.installed = os.path.join(cls.prefix, "bin", "wintitles")
            data_dirs = os.path.join(cls.prefix, "share") + ":" + data_dirs
            grants["share/applications/build.desktop"] = (
                "[Desktop Entry]\nType=Application\nName=granted\nNoDisplay=true\n"
                f"Exec={EXE}\n"
                "X-KDE-Wayland-Interfaces=org_kde_plasma_window_management\n")
        # KWin 6 reads no grant from the home's own data folder.
        env["XDG_DATA_DIRS"] = "{runtime}/share:" + data_dirs
        cls.kwin, cls.display, said = start_kwin(env, grants)
        cls.describe("kwin-wayland " + said)
        cls.env = cls.kwin.env()
        cls.x_env = {"PATH": "/usr/bin:/bin", "DISPLAY": cls.display, "LANG": "C.UTF-8"}

    @classmethod
    def tearDownClass(cls):
        cls.kwin.stop()
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def x_client(self, title):
        super().x_client(title)
        self.listing_holds(self.env, [listed(title)])

    @staticmethod
    def captions_of(out, title):
        """The lines for windows of that title: KWin 5 gives the second and
        later ones " <2>" and so on."""
        return sum(line == title or line.startswith(title + b" <")
                   for line in out.split(b"\r\n"))

    def cut_socket(self, server, limit, cut=None, offered=()):
        """In a tree the proxy, which KWin must grant, runs there: KWin
        knows a program by its file as the tree sees it."""
        if not PLACE.root:
            return self.serve_socket(cut_proxy, server, limit, cut,
                                     OfferedAt(*offered) if offered else None)
        folder = tempfile.mkdtemp(dir=scratch_folder())
        self.addCleanup(shutil.rmtree, folder)
        path = os.path.join(folder, "socket")
        proxy = subprocess.Popen(PLACE.command(
            ["python3", os.path.join(HERE, "..", "support", "harness.py"), "cut_proxy",
             PLACE.inside(path), PLACE.inside(server), str(limit), *map(str, offered)]),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(proxy.wait)
        self.addCleanup(proxy.kill)
        wait_for_line(proxy)

        class Waited:
            @staticmethod
            def join(timeout):
                proxy.wait(timeout)
        return path, Waited


class KWin(TitlesChanging, KWinBase):
    def test_native_and_xwayland_windows_once_topmost_first(self):
        t = self.token
        self.x_client(t + b" on XWayland")
        made = [t + b" native 0", t + b" native 1"]
        minimized = t + b" minimized"
        with self.toplevels(self.env, *(f"title:{m.hex()}" for m in made), "title:", "untitled",
                            f"minimized:{minimized.hex()}"):
            expected = [listed(title) for title in made + [minimized, t + b" on XWayland"]]
            self.listing_holds(self.env, expected)
            status, out, err = self.run_wintitles(self.env)
        self.assertEqual((status, err), (0, b""))
        # Each once, none empty; the newest is on top.
        self.assertListed(out, t, expected)
        lines = self.token_lines(out)
        self.assertLess(lines.index(made[1]), lines.index(made[0]))
        self.assertLess(lines.index(made[0]), lines.index(t + b" on XWayland"))

    def test_activated_window_comes_first(self):
        t = self.token
        self.x_client(t + b" raised")
        with self.toplevels(self.env, f"title:{(t + b' native').hex()}"):
            self.listing_holds(self.env, [listed(t + b" native")])
            self.assertEqual(self.token_lines(self.run_wintitles(self.env)[1])[0], t + b" native")
            subprocess.run(PLACE.command(["xdotool", "search", "--name",
                                          (t + b" raised").decode(), "windowactivate"]),
                           env=self.x_env, capture_output=True, timeout=TIMEOUT)
            poll(lambda: self.token_lines(self.run_wintitles(self.env)[1])[:1] == [t + b" raised"],
                 "the activated window to be listed first")

    def test_without_the_grant_the_hint_and_the_x11_windows(self):
        t = self.token
        self.x_client(t + b" X11")
        folder = tempfile.mkdtemp(dir=scratch_folder())
        self.addCleanup(shutil.rmtree, folder)
        ungranted = os.path.join(folder, "wintitles")
        shutil.copy(PLACE.root + EXE, ungranted)
        with self.toplevels(self.env, f"title:{(t + b' native').hex()}"):
            status, out, err = self.run_wintitles(dict(self.env, DISPLAY=self.display),
                                                  exe=PLACE.inside(ungranted))
        self.assertEqual((status, err),
                         (0, b"wintitles: KWin shows its window list only to an installed "
                             b"wintitles (see README): only X11 windows are listed\n"))
        self.assertIn(listed(t + b" X11"), out)
        self.assertNotIn(t + b" native", out)

    def test_installed_program_is_granted(self):
        t = self.token
        with self.toplevels(self.env, f"title:{(t + b' native').hex()}"):
            self.listing_holds(self.env, [listed(t + b" native")])
            status, out, err = self.run_wintitles(self.env, exe=self.installed)
        self.assertEqual((status, err), (0, b""))
        self.assertIn(listed(t + b" native"), out)

    def test_many_windows_all_listed(self):
        # 1,500 on Plasma 6, whose stacking order comes a window an event;
        # 1,000 on Plasma 5, whose array of ids stops near 1,020.
        t = self.token
        count = 1500 if int(kwin_version().split(":")[-1].split(".")[0]) >= 6 else 1000
        titles = [t + b" many %d" % n for n in range(0, count, 250)]
        fixtures = [self.toplevels(self.env, f"many:250:{title.hex()}") for title in titles]
        for fixture in fixtures:
            fixture.__enter__()
            self.addCleanup(fixture.__exit__)
        self.listing_holds(self.env, [], count=count)
        status, out, err = self.run_wintitles(self.env)
        self.assertEqual((status, err), (0, b""))
        for title in titles:
            self.assertEqual(self.captions_of(out, title), 250, title)

    def test_new_windows_after_a_run_are_not_cut_off(self):
        # A run once left KWin 6 cutting off the next client to open
        # windows, or crashing under it.
        t = self.token
        with self.toplevels(self.env, f"title:{(t + b' before').hex()}"):
            self.listing_holds(self.env, [listed(t + b" before")])
        title = t + b" after"
        with self.toplevels(self.env, f"many:250:{title.hex()}"):
            self.listing_holds(self.env, [], count=250)
            status, out, err = self.run_wintitles(self.env)
        self.assertEqual((status, err, self.captions_of(out, title)), (0, b"", 250))
        self.assertIsNone(self.kwin.process.poll(), "KWin is down")


class KWinLost(KWinBase):
    """KWin lost while wintitles lists, through a proxy that cuts the
    connection."""
    proxied = True

    def test_compositor_gone_mid_listing(self):
        t = self.token
        with self.toplevels(self.env, f"many:300:{(t + b' many').hex()}"):
            # Whole, though the stacking order of 300 windows as uuids would
            # outgrow the 4 KiB message, and KWin drop the client.
            self.listing_holds(self.env, [], count=300)
            path, thread = self.cut_socket(os.path.join(self.kwin.runtime, self.kwin.socket()),
                                           20000)
            status, out, err = self.run_wintitles(dict(self.env, WAYLAND_DISPLAY=path))
            thread.join(TIMEOUT)
        self.assertEqual((status, out, err),
                         (1, b"", b"wintitles: lost the connection to the Wayland compositor\n"))


class KWinOldPath(KWinBase):
    """KWin 6 spoken to as an older KWin, through a proxy that rewrites the
    version it offers, with a KWin of its own: a run on the old path leaves
    KWin 6 cutting off, or crashing under, the next client to open
    windows."""
    proxied = True

    def test_every_window_unmapped_is_no_list(self):
        # KWin 6 offered at version 16, as KWin 6.0 to 6.2 may be: it
        # answers each window asked for by id with unmapped at once.
        if int(kwin_version().split(":")[-1].split(".")[0]) < 6:
            self.skipTest("KWin 5 answers version 16 with the windows")
        t = self.token
        with self.toplevels(self.env, *(f"title:{(t + b' %d' % n).hex()}" for n in range(3))):
            self.listing_holds(self.env, [], count=3)
            path, thread = self.cut_socket(os.path.join(self.kwin.runtime, self.kwin.socket()),
                                           1 << 30, offered=("org_kde_plasma_window_management", 16))
            status, out, err = self.run_wintitles(dict(self.env, WAYLAND_DISPLAY=path))
        self.assertEqual((status, out, err),
                         (1, b"", b"wintitles: KWin gave no usable window list\n"))


def unread(read_end):
    """The bytes waiting in a pipe."""
    return struct.unpack("i", fcntl.ioctl(read_end, termios.FIONREAD, b"\0" * 4))[0]


def wire_string(text):
    data = text.encode() + b"\0"
    return struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)


def scripted_compositor(listener, bound, on_bind):
    """Serves one client as a compositor that offers both toplevel lists,
    the standard one (name 2) and wlroots' (name 1), and answers a bind
    with on_bind(send, name, object). Speaks just enough of the wire
    protocol: the registry, sync and bind."""
    client, _ = listener.accept()
    client.settimeout(TIMEOUT)

    def send(target, opcode, payload=b""):
        # A client may go as soon as it has what it waits for.
        client.sendall(struct.pack("=II", target, (8 + len(payload)) << 16 | opcode) + payload,
                       socket.MSG_NOSIGNAL)

    buffered = b""
    registry = None
    try:
        while True:
            while len(buffered) < 8 or len(buffered) < struct.unpack_from("=II", buffered)[1] >> 16:
                data = client.recv(4096)
                if not data:
                    return
                buffered += data
            target, word = struct.unpack_from("=II", buffered)
            size, opcode = word >> 16, word & 0xFFFF
            message, buffered = buffered[8:size], buffered[size:]
            if (target, opcode) == (1, 0):      # wl_display.sync
                callback, = struct.unpack("=I", message)
                send(callback, 0, struct.pack("=I", 0))
                send(1, 1, struct.pack("=I", callback))
            elif (target, opcode) == (1, 1):    # wl_display.get_registry
                registry, = struct.unpack("=I", message)
                send(registry, 0, struct.pack("=I", 1) +
                     wire_string("zwlr_foreign_toplevel_manager_v1") + struct.pack("=I", 3))
                send(registry, 0, struct.pack("=I", 2) +
                     wire_string("ext_foreign_toplevel_list_v1") + struct.pack("=I", 1))
            elif opcode == 0 and target == registry:  # wl_registry.bind
                name = struct.unpack_from("=I", message)[0]
                bound.append(name)
                on_bind(send, name, struct.unpack_from("=I", message, len(message) - 4)[0])
    except (BrokenPipeError, ConnectionResetError):
        pass
    finally:
        client.close()


def refuse_both(send, name, manager):
    """finished, on either list, as a compositor that refuses them sends."""
    send(manager, 1)


# The ids of objects that a compositor makes start here.
SERVER_ID = 0xFF000000


def stale_handle(send, name, manager):
    """The standard list announces a toplevel and ends; wlroots' list has
    one toplevel, and the first list's handle goes on sending events."""
    stale, kept = SERVER_ID, SERVER_ID + 1
    if name == 2:
        send(manager, 0, struct.pack("=I", stale))          # toplevel
        send(stale, 2, wire_string("stale"))                # title
        send(stale, 1)                                      # done
        send(manager, 1)                                    # finished
    else:
        send(manager, 0, struct.pack("=I", kept))           # toplevel
        send(kept, 0, wire_string("kept"))                  # title
        send(kept, 5)                                       # done
        send(stale, 2, wire_string("stale again"))          # title
        send(stale, 1)                                      # done
        send(stale, 0)                                      # closed


class NoList(WaylandTest):
    """A compositor without the list (weston): X11 is listed instead, and a
    warning says the list can only be partial."""
    tools = ["weston", "Xvfb"]

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        from x11_test import start_display, stop
        cls.stop_x = stop
        cls.weston = Compositor(["weston", "--backend=headless-backend.so", "--socket=wayland-1",
                                 "--idle-time=0"])
        cls.xvfb, cls.display = start_display()

    @classmethod
    def tearDownClass(cls):
        cls.weston.stop()
        cls.stop_x(cls.xvfb)

    def assertFallsBack(self, env, warning):
        title = self.token + b" an X11 window"
        with Fixture([X11_FIXTURE, f"net:map:{title.hex()}"], env=env):
            status, out, err = self.run_wintitles(env)
        self.assertEqual((status, err), (0, b"wintitles: " + warning + b"\n"))
        self.assertIn(listed(title), out)

    def test_x11_windows_with_a_warning(self):
        self.assertFallsBack(self.weston.env(DISPLAY=self.display),
                             b"the Wayland compositor offers no window list: "
                             b"only X11 windows are listed")

    def test_neither_desktop_gives_one_message(self):
        cases = [
            (self.weston.env(), b"the Wayland compositor offers no window list, "
                                b"and DISPLAY is not set"),
            (self.weston.env(WAYLAND_DISPLAY="wayland-none"),
             b'cannot connect to the Wayland compositor "wayland-none", and DISPLAY is not set'),
        ]
        for env, message in cases:
            with self.subTest(message=message):
                self.assertEqual(self.run_wintitles(env), (1, b"", b"wintitles: " + message + b"\n"))

    def test_lists_refused_with_finished_fall_back_with_a_warning(self):
        # The standard list first, then wlroots', then X11.
        bound = []
        path, thread = self.serve_socket(scripted_compositor, bound, refuse_both)
        self.assertFallsBack(self.weston.env(DISPLAY=self.display, WAYLAND_DISPLAY=path),
                             b"the Wayland compositor offers no window list: "
                             b"only X11 windows are listed")
        thread.join(TIMEOUT)
        self.assertEqual(bound, [2, 1])

    def test_handles_of_a_finished_list_are_not_the_next_lists(self):
        # Events that the first list's handles send after its finished
        # neither close nor retitle the toplevels of the list read instead.
        bound = []
        path, thread = self.serve_socket(scripted_compositor, bound, stale_handle)
        status, out, err = self.run_wintitles(self.weston.env(WAYLAND_DISPLAY=path))
        thread.join(TIMEOUT)
        self.assertEqual((status, out, err, bound), (0, b"kept\r\n", b"", [2, 1]))

    def test_unreachable_compositor_falls_back_with_a_warning(self):
        self.assertFallsBack(self.weston.env(DISPLAY=self.display, WAYLAND_DISPLAY="wayland-none"),
                             b"cannot connect to the Wayland compositor: "
                             b"only X11 windows are listed")


if __name__ == "__main__":
    run_group(sys.modules[__name__], [PLACE and PLACE.root + EXE, FIXTURE], PLACE)
