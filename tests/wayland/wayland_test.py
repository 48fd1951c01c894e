#!/usr/bin/env python3
"""End-to-end tests of the Linux wintitles on Wayland compositors.

Usage: wayland_test.py GROUP, where GROUP is one of the TestCase classes
below. RELEASE names where the compositors run: Debian 12 here (sway 1.7,
and the other wlroots compositors), or the Debian 13 or unstable tree that the test command holds,
where wintitles is the one that the package installed there. Sway and the
other wlroots compositors run headless with the pixman renderer; weston
stands for a compositor that offers no list. Most compositors refuse to
run as root, so each runs as nobody, with a private XDG_RUNTIME_DIR, and
is stopped when its group ends.
"""

import contextlib
import fcntl
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "x11"))
from harness import (RELEASES, TIMEOUT, Fixture, listed, missing, on_terminal,  # noqa: E402
                     run_group)
from programs import RealPrograms  # noqa: E402
from compositor import (EXE, FIXTURE, NOBODY, PLACE, WLR_HEADLESS, REPORT_DISPLAY,  # noqa: E402
                        X11_FIXTURE, Compositor, SystemBus, TitlesChanging, WaylandTest, poll,
                        version)
from scripted_compositor import (SERVER_ID, SILENT, message, scripted_compositor,  # noqa: E402
                                 wire_array, wire_string)

LIBRARY_WITHOUT_CALLS = os.environ.get("LIBRARY_WITHOUT_CALLS", "")


def bound_lists(err):
    """The toplevel lists that wintitles bound, from its WAYLAND_DEBUG log."""
    return re.findall(rb'wl_registry[@#]\d+\.bind\(\d+, "(ext_foreign_toplevel_list_v1|'
                      rb'zwlr_foreign_toplevel_manager_v1)"', err)


class OwnCompositor:
    """Mixin: the group's compositor, made by the class's start() as the
    group begins and stopped as it ends; its version goes in the log."""
    # How long it is given to end after SIGTERM.
    grace = TIMEOUT

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = cls.start()
        cls.env = cls.server.env()
        cls.describe(version(cls.version_command()))

    @classmethod
    def tearDownClass(cls):
        cls.server.stop(grace=cls.grace)


class ChosenList:
    """Mixin: which list wintitles reads, wlroots' alone, whether the
    compositor offers the standard one beside it or not; and the active
    window first."""
    standard = {}  # release: whether its compositor offers the standard list too

    def test_wlroots_list_read_where_offered(self):
        if PLACE.name not in self.standard:
            self.skipTest(f"not measured on {RELEASES[PLACE.name]}")
        t = self.token
        with self.toplevels(self.env, f"title:{(t + b' chosen').hex()}"):
            self.listing_holds(self.env, [listed(t + b" chosen")])
            status, out, err = self.run_wintitles(dict(self.env, WAYLAND_DEBUG="1"))
        self.assertEqual(status, 0)
        self.assertIn(listed(t + b" chosen"), out)
        self.assertEqual(bound_lists(err), [b"zwlr_foreign_toplevel_manager_v1"])
        self.assertEqual(b'"ext_foreign_toplevel_list_v1"' in err, self.standard[PLACE.name])

    def focus(self, title):
        """Has the compositor activate the toplevel of that title: a
        client asks for it through wlroots' list, as a task bar does."""
        with self.toplevels(self.env, f"activate:{title.hex()}"):
            pass

    def in_order(self, titles):
        """The titles, made in this order, as the compositor orders them."""
        return titles[::-1] if self.order[PLACE.name] == "newest" else titles

    def assertActiveFirst(self, lines, titles, active=None):
        """Every title listed once, the rest in the compositor's order
        after the first line, which is active, or where none of them is,
        all in the compositor's order. Where that order is the most
        recently focused first, only the first line is known."""
        if self.order[PLACE.name] == "focused":
            self.assertEqual(sorted(lines), sorted(titles))
            self.assertEqual(lines[:1], [active] if active else lines[:1])
            return
        rest = self.in_order(titles)
        if active is None and lines[:1] != rest[:1]:
            active = lines[0] if lines else None
        self.assertEqual(lines, ([active] if active else []) +
                         [title for title in rest if title != active])

    def ordered_titles(self, count):
        """count titles for a test of the order, which is skipped where the
        order was not measured."""
        if PLACE.name not in self.order:
            self.skipTest(f"not measured on {RELEASES[PLACE.name]}")
        return [self.token + b" %d" % i for i in range(count)]

    def listed_lines(self):
        """This test's lines, from one run of wintitles that succeeds."""
        status, out, err = self.run_wintitles(self.env)
        self.assertEqual((status, err), (0, b""))
        return self.token_lines(out)

    # Whether the compositor activates a window asked for: under phosh's
    # lock screen none is active.
    activates = True

    def activated_titles(self, count):
        """ordered_titles, for a test of the focus, skipped where none is."""
        if not self.activates:
            self.skipTest("nothing is activated here")
        return self.ordered_titles(count)

    def test_focused_window_first(self):
        titles = self.activated_titles(4)
        closing = self.token + b" closing"
        with self.toplevels(self.env, *(f"title:{title.hex()}" for title in titles)):
            with self.toplevels(self.env, f"title:{closing.hex()}"):
                self.listing_holds(self.env, [listed(title) for title in titles + [closing]])
                # The oldest, the newest and one between, then the one that closes.
                for target in (titles[0], titles[2], titles[3], closing):
                    self.focus(target)
                    poll(lambda: self.token_lines(self.run_wintitles(self.env)[1])[:1] == [target],
                         f"{target} to be listed first")
                    self.assertActiveFirst(self.listed_lines(), titles + [closing], target)
            # Closed while active: the focus goes elsewhere, or nowhere.
            poll(lambda: listed(closing) not in self.run_wintitles(self.env)[1],
                 "the closed toplevel to go")
            for _ in range(5):
                self.assertActiveFirst(self.listed_lines(), titles)

    def test_focus_moving_during_the_listing(self):
        # The focus goes back and forth between two toplevels as fast as the
        # compositor lets it, while 130 others make the listing take in
        # their events between its batches of 64.
        titles = self.activated_titles(4)
        filler = self.token + b" filler"
        with self.toplevels(self.env, *(f"title:{title.hex()}" for title in titles),
                            f"many:130:{filler.hex()}"):
            self.listing_holds(self.env, [listed(title) for title in titles], count=134)
            with self.toplevels(self.env, f"flip:{titles[0].hex()}:{titles[2].hex()}"):
                firsts = set()
                for _ in range(20):
                    lines = self.listed_lines()
                    self.assertEqual(lines.count(filler), 130)
                    lines = [line for line in lines if line != filler]
                    self.assertIn(lines[0], (titles[0], titles[2]))
                    self.assertActiveFirst(lines, titles, lines[0])
                    firsts.add(lines[0])
        self.assertEqual(len(firsts), 2, "the focus moved between the runs")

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
    # "oldest", or the most recently "focused"): neither list carries the
    # stacking order.
    order = {}

    def test_compositors_order(self):
        titles = self.ordered_titles(5)
        with self.toplevels(self.env, *(f"title:{title.hex()}" for title in titles)):
            self.listing_holds(self.env, [listed(title) for title in titles])
            self.assertActiveFirst(self.listed_lines(), titles)


class Sway(OwnCompositor, RealPrograms, ChosenList, TitlesChanging, WaylandTest):
    runs_on = ("host-debian12", "debian12", "debian13", "unstable")
    tools = ["sway", "swaymsg", "Xwayland"]
    standard = {"debian12": False, "debian13": True, "unstable": True}

    def focus(self, title):
        """As a user of sway does."""
        pattern = "^" + re.escape(title.decode()) + "$"
        subprocess.run(PLACE.command(["swaymsg", "-s", self.server.ipc(),
                                      f'[title="{pattern}"] focus']),
                       check=True, capture_output=True, timeout=TIMEOUT)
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
    def start(cls, burst=False):
        layout = cls.layout[PLACE.name][burst]
        config = f"xwayland enable\nexec sh -c '{REPORT_DISPLAY}'\n{layout}"
        return Compositor(["sway", "-c", "{runtime}/config"], env=WLR_HEADLESS,
                          files={"config": config})

    @classmethod
    def version_command(cls):
        return ["sway", "--version"]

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
        self.assertNotIn(b"\n\n", b"\n" + out)

    def test_titles_on_one_line_and_printable_at_a_terminal(self):
        t = self.token
        bidi = "\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069".encode()
        separators = " \u2028 \u2029 \u0085 end".encode()
        # The title, what a pipe gets and what a terminal shows.
        cases = [
            (t + b" head\nforged", t + b" head forged", t + b" head?forged"),
            (t + b" crlf\r\nforged\r\n", t + b" crlf  forged  ", t + b" crlf??forged??"),
            (t + b" cr\rend", t + b" cr end", t + b" cr?end"),
            (t + b" bidi " + bidi, t + b" bidi " + bidi, t + b" bidi " + b"?" * 27),
            # A pipe gets a space for each byte of a line break, as for CR and LF.
            (t + separators, t + b" " * 12 + b"end", t + b" ??? ??? ?? end"),
        ]
        with self.toplevels(self.env, *(f"title:{given.hex()}" for given, _, _ in cases)):
            self.listing_holds(self.env, [], count=len(cases))
            status, out, err = self.run_wintitles(self.env)
            self.assertEqual((status, err), (0, b""))
            status, terminal, err = on_terminal(*self.wintitles(self.env))
        self.assertEqual((status, err), (0, b""))
        self.assertListed(out, t, [listed(piped) for _, piped, _ in cases])
        self.assertListed(terminal, t, [listed(shown) for _, _, shown in cases])
        # No line but the listed ones: every line end is the program's.
        for output in (out, terminal):
            self.assertEqual(output.count(b"\r"), 0)
            self.assertEqual(output.count(b"\n"), len(cases))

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
        sway = self.start(burst=True)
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
        return self.cut_socket(os.path.join(self.server.runtime, self.server.socket()), limit, cut)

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
        handed.connect(os.path.join(self.server.runtime, self.server.socket()))
        env = dict(self.env, WAYLAND_SOCKET=str(handed.fileno()))
        del env["WAYLAND_DISPLAY"]
        with self.toplevels(self.env, f"title:{(t + b' handed').hex()}"):
            self.listing_holds(self.env, [listed(t + b" handed")])
            command, env = self.wintitles(env)
            process = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                                     env=env, pass_fds=[handed.fileno()], timeout=TIMEOUT)
        self.assertEqual((process.returncode, process.stderr), (0, b""))
        self.assertIn(listed(t + b" handed"), process.stdout)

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


class Wlroots(OwnCompositor, EveryToplevel, ChosenList, TitlesChanging, WaylandTest):
    """Another wlroots compositor, headless, run as nobody: its native
    toplevels, each once, in its own order."""
    compositor = None  # the command
    config = None  # the file, in its home, that starts a command with it

    @classmethod
    def start(cls):
        return Compositor(cls.compositor, env=cls.environment(),
                          files={cls.config[0]: cls.config[1].format(REPORT_DISPLAY)})

    @classmethod
    def version_command(cls):
        return [cls.program or cls.compositor[0], cls.version_option]

    program = None  # the compositor's program, where the command is a wrapper
    version_option = "--version"

    @classmethod
    def environment(cls):
        return dict(WLR_HEADLESS)


class Labwc(RealPrograms, Wlroots):
    runs_on = ("debian13", "unstable")
    compositor = ["labwc"]
    config = (".config/labwc/autostart", "{}\n")
    tools = ["labwc"]
    standard = {"debian13": True, "unstable": True}
    order = {"debian13": "newest", "unstable": "oldest"}


class Wayfire(Wlroots):
    runs_on = ("unstable",)
    compositor = ["wayfire"]
    config = (".config/wayfire.ini", "[core]\nxwayland = true\n[autostart]\nx = sh -c '{}'\n")
    tools = ["wayfire"]
    standard = {"unstable": False}
    order = {"unstable": "newest"}


class Cage(Wlroots):
    """cage, a kiosk: it runs one command, a shell here that says its X
    display and waits, and ends with it."""
    runs_on = ("unstable",)
    compositor = ["cage", "--", "sh", "{runtime}/start"]
    config = ("start", "{}\nexec sleep 1000000\n")
    tools = ["cage"]
    version_option = "-v"
    # cage heeds SIGTERM only once its command has ended, which it never
    # does here.
    grace = 2
    standard = {"unstable": False}
    order = {"unstable": "oldest"}


class Kylin(RealPrograms, Wlroots):
    """kylin-wlcom, the UKUI desktop's compositor. It wants a session and a
    system bus, and ends when the command it starts with -s ends. It takes
    the headless backend only through wlroots' own choice, which it makes
    where WAYLAND_DISPLAY is set, and software rendering only when told."""
    runs_on = ("unstable",)
    compositor = ["dbus-run-session", "--", "kylin-wlcom", "-s", "sh {runtime}/start"]
    config = ("start", "{}\nexec sleep 1000000\n")
    program = "kylin-wlcom"
    tools = ["kylin-wlcom", "dbus-run-session", "dbus-daemon"]
    standard = {"unstable": False}
    order = {"unstable": "oldest"}
    # Its window manager logs errors for xterm, which exits at once.
    terminal = ["xmessage", "x", "-title"]
    foot = True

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


class PhocBase(RealPrograms, Wlroots):
    """phoc, Phosh's compositor: it starts the command that -E names."""
    runs_on = ("debian13", "unstable")
    tools = ["phoc"]
    standard = {"debian13": True, "unstable": True}
    foot = True
    order = {"debian13": "newest", "unstable": "oldest"}


class Phoc(PhocBase):
    """phoc alone."""
    compositor = ["phoc", "-X", "-E", "sh {runtime}/start"]
    config = ("start", "{}\nexec sleep 1000000\n")


class Phosh(PhocBase):
    """phoc under phosh, the shell it is made for, with its own settings, in
    a session bus of their own. phosh starts on its lock screen, where no
    window is active."""
    compositor = ["dbus-run-session", "--", "phoc", "-S", "-X", "-C",
                  "/usr/share/phosh/phoc.ini", "-E", "sh {runtime}/start"]
    config = ("start", "{}\nexec /usr/libexec/phosh\n")
    program = "phoc"
    tools = ["phoc", "phosh", "dbus-run-session"]
    activates = False

    def test_titles_changing_during_the_listing(self):
        # phosh reads the list itself, and a flood of retitles fills its
        # socket: it ends ("Error flushing display"), and phoc with it.
        # phoc alone takes the test.
        self.skipTest("phosh ends under a flood of titles")


# How Mir's shells start on its virtual output, without a console.
MIR_VIRTUAL = {"MIR_SERVER_PLATFORM_DISPLAY_LIBS": "mir:virtual",
               "MIR_SERVER_VIRTUAL_OUTPUT": "1280x1024", "MIR_SERVER_CONSOLE_PROVIDER": "none"}
# What has a Mir shell offer both lists, which it offers only where told.
MIR_LISTS = "ext_foreign_toplevel_list_v1:zwlr_foreign_toplevel_manager_v1"


def start_mir(*extra):
    """Mir's demo shell on its virtual output, with X11, run as nobody; its
    X display is written to x-display in its runtime folder, as the other
    compositors' are. Mir's XWayland takes X clients of its own user only."""
    return MirShell.started(MIR_SHELL + list(extra))


MIR_SHELL = ["miral-shell", "--platform-display-libs", "mir:virtual", "--virtual-output",
             "1280x800", "--platform-rendering-libs", "mir:egl-generic", "--console-provider",
             "none", "--enable-x11", "1"]


class MirShell(OwnCompositor):
    """Mixin: a compositor of Mir's, or another that listens for X clients
    itself, started by the class's start(); its X display, if it has one,
    is written where the other compositors' are."""

    @staticmethod
    def started(command, env=None, x11=True):
        server = Compositor(command, env=env)
        try:
            if x11:
                server.report_x_display()
        except BaseException:
            server.stop()
            raise
        return server

    @classmethod
    def version_command(cls):
        return ["dpkg-query", "-W", "-f=${Package} ${Version}\n", cls.package]

    package = "mir-demos"  # the Debian package, whose version goes in the log

    # How long it is given to end after SIGTERM: miral-kiosk heeds it only
    # once its clients are gone.
    grace = 5


class Mir(MirShell, EveryToplevel, ChosenList, TitlesChanging, WaylandTest):
    """Mir's demo shell, which offers the lists only where it is told to:
    here both, of which wintitles reads the standard one."""
    runs_on = ("unstable",)
    tools = ["miral-shell", "Xwayland"]
    standard = {"unstable": True}
    order = {"unstable": "focused"}

    @classmethod
    def start(cls):
        return start_mir("--add-wayland-extensions", MIR_LISTS)


class Miriway(RealPrograms, MirShell, EveryToplevel, ChosenList, TitlesChanging, WaylandTest):
    """Miriway, the desktop made on Mir, with its lists turned on."""
    runs_on = ("unstable",)
    tools = ["miriway", "Xwayland"]
    package = "miriway"
    standard = {"unstable": True}
    order = {"unstable": "focused"}
    foot = True

    @classmethod
    def start(cls):
        return cls.started(["miriway"], env=dict(MIR_VIRTUAL,
                                                 MIR_SERVER_ADD_WAYLAND_EXTENSIONS=MIR_LISTS))


class Lomiri(RealPrograms, MirShell, EveryToplevel, ChosenList, TitlesChanging, WaylandTest):
    """Lomiri, nested on an Xvfb of its own (on Mir's virtual output it
    crashes), with its own XWayland, in a session bus of its own."""
    runs_on = ("debian13", "unstable")
    tools = ["lomiri", "Xvfb", "dbus-run-session"]
    package = "lomiri"
    standard = {"debian13": False, "unstable": False}
    foot = True
    order = {"debian13": "focused", "unstable": "focused"}

    @classmethod
    def start(cls):
        read_end, write_end = os.pipe()
        cls.xvfb = subprocess.Popen(PLACE.command(NOBODY + [
            "Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
            "1280x1024x24"]), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, pass_fds=[write_end])
        os.close(write_end)
        with os.fdopen(read_end) as f:
            display = f.readline().strip()
        if not display:
            cls.xvfb.wait()
            raise AssertionError("Xvfb did not start")
        try:
            return cls.started(["dbus-run-session", "--", "lomiri"], env={
                "MIR_SERVER_PLATFORM_DISPLAY_LIBS": "mir:x11", "DISPLAY": f":{display}",
                "MIR_SERVER_ENABLE_X11": "1", "MIR_SERVER_CONSOLE_PROVIDER": "none",
                "MIR_SERVER_XWAYLAND_PATH": "/usr/libexec/Xwayland.lomiri"})
        except BaseException:
            cls.stop_xvfb()
            raise

    def test_focus_moving_during_the_listing(self):
        # Lomiri 0.6.2 listed a third window first in 1 run of 7 here, while
        # the focus went back and forth between two others: not yet known
        # whether it had that one active for a moment.
        if PLACE.name == "unstable":
            self.skipTest("Lomiri 0.6.2 at times lists a third window first")
        super().test_focus_moving_during_the_listing()

    @classmethod
    def stop_xvfb(cls):
        cls.xvfb.terminate()
        cls.xvfb.wait()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.stop_xvfb()


class WithoutList(MirShell, WaylandTest):
    """A compositor that offers no list: the X11 windows of its own X server
    are listed, after the warning, or where it has none, the one message."""
    # The windows its own X11 window manager makes, listed among the rest.
    own_windows = []
    # Whether it has an X server.
    x11 = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.x11:
            with open(os.path.join(cls.server.runtime, "x-display")) as f:
                cls.x_env = {"PATH": "/usr/bin:/bin", "DISPLAY": f.read().strip()}

    # wintitles and the X clients run as the compositor's own user, whom
    # alone Mir's XWayland lets in.
    x_user = NOBODY

    def wintitles(self, env, exe=None):
        command, env = super().wintitles(env, exe)
        return PLACE.command(self.x_user + [exe or EXE]), env

    # The X clients, each a command whose last word is its title option:
    # the programs people run, as X11 programs.
    X_PROGRAMS = {"xmessage": ["xmessage", "x", "-title"], "xterm": ["xterm", "-T"],
                  "zenity": ["env", "GDK_BACKEND=x11", "NO_AT_BRIDGE=1", "zenity", "--info",
                             "--text", "x", "--title"]}

    def test_x11_windows_with_a_warning(self):
        if not self.x11:
            self.skipTest("it has no X server")
        for tool in ("xterm", "zenity"):
            if PLACE.which(tool) is None:
                raise missing(f"{tool} is not installed on {RELEASES[PLACE.name]}")
        titles = [self.token + b" " + name.encode() for name in self.X_PROGRAMS]
        for title, command in zip(titles, self.X_PROGRAMS.values()):
            self.x_client(title, command)
        env = dict(self.env, DISPLAY=self.x_env["DISPLAY"])
        poll(lambda: all(listed(title) in self.run_wintitles(env)[1] for title in titles),
             "the X11 windows")
        status, out, err = self.run_wintitles(env)
        self.assertEqual((status, err), (0, b"wintitles: the Wayland compositor offers no window "
                                            b"list: only X11 windows are listed\n"))
        self.assertEqual(sorted(self.token_lines(out)), sorted(titles))
        for own in self.own_windows:
            self.assertIn(listed(own), out)

    def test_without_display_one_message(self):
        self.assertEqual(self.run_wintitles(self.env), (
            1, b"", b"wintitles: the Wayland compositor offers no window list, and DISPLAY is "
                    b"not set\n"))


# The compositors that offer no list, each a group: (name, where it runs, its
# Debian package, its command, its environment, whether it has an X server,
# the windows its X11 window manager makes).
WITHOUT_LIST = [
    # Mir's demo shell and Miriway as they start by default.
    ("MirNoList", ("unstable",), "mir-demos", MIR_SHELL, {}, True, [b"Mir XWM"]),
    ("MiriwayNoList", ("unstable",), "miriway", ["miriway"], MIR_VIRTUAL, True, []),
    # Mir's kiosks: miral-kiosk has no X11, mir-x11-kiosk X11 alone.
    ("MiralKiosk", ("debian13", "unstable"), "mir-demos", ["miral-kiosk"], MIR_VIRTUAL, False, []),
    ("MirX11Kiosk", ("debian13", "unstable"), "mir-x11-kiosk", ["mir-x11-kiosk"], MIR_VIRTUAL,
     True, []),
    # Enlightenment in its own session bus, with its software renderer.
    ("Enlightenment", ("debian13", "unstable"), "enlightenment",
     ["dbus-run-session", "--", "enlightenment_start"],
     {"E_WL_FORCE": "buffer", "E_CONF_PROFILE": "standard"}, True, []),
]
for _name, _runs_on, _package, _command, _env, _x11, _own in WITHOUT_LIST:
    globals()[_name] = type(_name, (WithoutList,), {
        "__doc__": f"{_package}'s {_command[-1]}, which offers no list.", "runs_on": _runs_on,
        "tools": [next(word for word in _command if word not in ("dbus-run-session", "--"))] +
        ["Xwayland"] * _x11, "package": _package,
        "x11": _x11, "own_windows": _own,
        "start": classmethod(lambda cls, c=_command, e=_env, x=_x11: cls.started(c, e, x))})


class Wlmaker(OwnCompositor, WaylandTest):
    """wlmaker, a wlroots compositor that offers neither list."""
    runs_on = ("unstable",)
    tools = ["wlmaker"]

    @classmethod
    def start(cls):
        return Compositor(["wlmaker"], env=WLR_HEADLESS)

    @classmethod
    def version_command(cls):
        return ["wlmaker", "--version"]

    def test_no_window_list(self):
        self.assertEqual(self.run_wintitles(self.env), (
            1, b"", b"wintitles: the Wayland compositor offers no window list, and DISPLAY is "
                    b"not set\n"))

def unread(read_end):
    """The bytes waiting in a pipe."""
    return struct.unpack("i", fcntl.ioctl(read_end, termios.FIONREAD, b"\0" * 4))[0]


# The scripts of scripted_compositor: what it sends once a list is bound.
def refuse_both(send, name, manager):
    """finished, on either list, as a compositor that refuses them sends."""
    send(manager, 1)


def stale_handle(send, name, manager):
    """wlroots' list announces a toplevel and ends; the standard list has
    one toplevel, and the first list's handle goes on sending events."""
    stale, kept = SERVER_ID, SERVER_ID + 1
    if name == 1:
        send(manager, 0, struct.pack("=I", stale))          # toplevel
        send(stale, 0, wire_string("stale"))                # title
        send(stale, 5)                                      # done
        send(manager, 1)                                    # finished
    else:
        send(manager, 0, struct.pack("=I", kept))           # toplevel
        send(kept, 2, wire_string("kept"))                  # title
        send(kept, 1)                                       # done
        send(stale, 0, wire_string("stale again"))          # title
        send(stale, 4, wire_array([2]))                     # state: activated
        send(stale, 5)                                      # done
        send(stale, 6)                                      # closed


# wlroots' states: maximized, minimized, activated, fullscreen.
MAXIMIZED, MINIMIZED, ACTIVATED, FULLSCREEN = range(4)


def stated_toplevels(toplevels):
    """Serves wlroots' list of toplevels, each a title and the states it
    sends before its done, each a list of values."""
    def on_bind(send, name, manager):
        if name != 1:
            return
        for n, (title, states) in enumerate(toplevels):
            send(manager, 0, struct.pack("=I", SERVER_ID + n))  # toplevel
            send(SERVER_ID + n, 0, wire_string(title))         # title
            for state in states:
                send(SERVER_ID + n, 4, wire_array(state))     # state
            send(SERVER_ID + n, 5)                             # done
    return on_bind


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

    def test_session_named_gnome_on_another_compositor(self):
        # The call for GNOME Shell's titles, made early where the session
        # names GNOME, is dropped once the compositor is known not to be
        # the shell: neither a bus that never answers nor none at all holds
        # the listing up or changes what is said.
        accepted = []

        def hang(listener):
            connection, _ = listener.accept()
            accepted.append(True)
            with connection:
                connection.settimeout(TIMEOUT)
                with contextlib.suppress(OSError):
                    while connection.recv(4096):
                        pass
        path, thread = self.serve_socket(hang)
        for what, bus in (("a bus that never answers", f"unix:path={path}"),
                          ("no bus", f"unix:path={path}.none")):
            with self.subTest(what):
                self.assertFallsBack(
                    self.weston.env(DISPLAY=self.display, XDG_CURRENT_DESKTOP="GNOME",
                                    DBUS_SESSION_BUS_ADDRESS=bus),
                    b"the Wayland compositor offers no window list: only X11 windows are listed")
        thread.join(TIMEOUT)
        self.assertEqual(accepted, [True], "the call went out")

    def test_library_without_a_call_used_is_not_loaded(self):
        # Each library loaded at run time, found with none of the calls
        # used: where X11 needs libxcb the run ends; a Wayland or GNOME one
        # leaves X11, as where the library cannot be loaded at all.
        gtk_shell = [(1, "gtk_shell1", 1)]  # what tells GNOME Shell (mutter)
        x11 = self.weston.env(DISPLAY=self.display)
        del x11["WAYLAND_DISPLAY"]
        # (library, its message, the environment, a scripted compositor's
        # globals to serve as WAYLAND_DISPLAY, if any)
        cases = [
            ("libxcb.so.1", b"cannot load libxcb.so.1, which speaks to the X server", x11, None),
            ("libwayland-client.so.0", b"cannot load libwayland-client.so.0, which speaks to "
             b"the Wayland compositor: only X11 windows are listed",
             self.weston.env(DISPLAY=self.display), None),
            ("libsystemd.so.0", b"cannot load libsystemd.so.0, which asks GNOME Shell for the "
             b"window list: only X11 windows are listed",
             self.weston.env(DISPLAY=self.display), gtk_shell),
            # Tried first for the call made early, then answered from that.
            ("libsystemd.so.0", b"cannot load libsystemd.so.0, which asks GNOME Shell for the "
             b"window list: only X11 windows are listed",
             self.weston.env(DISPLAY=self.display, XDG_CURRENT_DESKTOP="GNOME"), gtk_shell),
        ]
        for soname, message, env, offered in cases:
            with self.subTest(soname, session=env.get("XDG_CURRENT_DESKTOP")):
                folder = tempfile.mkdtemp()
                self.addCleanup(shutil.rmtree, folder)
                shutil.copy(LIBRARY_WITHOUT_CALLS, os.path.join(folder, soname))
                env = dict(env, LD_LIBRARY_PATH=folder)
                thread = None
                if offered:
                    path, thread = self.serve_socket(scripted_compositor, [],
                                                     lambda *_: SILENT, offered)
                    env["WAYLAND_DISPLAY"] = path
                if soname == "libxcb.so.1":
                    self.assertEqual(self.run_wintitles(env),
                                     (1, b"", b"wintitles: " + message + b"\n"))
                else:
                    self.assertFallsBack(env, message)
                if thread:
                    thread.join(TIMEOUT)

    def test_neither_desktop_gives_one_message(self):
        cases = [
            (self.weston.env(), b"the Wayland compositor offers no window list, "
                                b"and DISPLAY is not set"),
            (self.weston.env(WAYLAND_DISPLAY="wayland-none"),
             b'cannot connect to the Wayland compositor "wayland-none", and DISPLAY is not set'),
            (self.without_runtime_folder(self.weston.env()),
             b"XDG_RUNTIME_DIR is not set, which WAYLAND_DISPLAY needs, and DISPLAY is not set"),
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
        self.assertEqual(bound, [1, 2])

    def test_handles_of_a_finished_list_are_not_the_next_lists(self):
        # Events that the first list's handles send after its finished
        # neither close nor retitle the toplevels of the list read instead.
        bound = []
        path, thread = self.serve_socket(scripted_compositor, bound, stale_handle)
        status, out, err = self.run_wintitles(self.weston.env(WAYLAND_DISPLAY=path))
        thread.join(TIMEOUT)
        self.assertEqual((status, out, err, bound), (0, listed(b"kept"), b"", [1, 2]))

    def test_active_toplevels_first(self):
        # Each state as its last event before done says; the active first,
        # in the list's order, the rest in theirs.
        cases = [
            ("none", [("a", [[]]), ("b", [[MAXIMIZED]]), ("c", [])], "a b c"),
            ("the last", [("a", [[]]), ("b", [[]]), ("c", [[ACTIVATED]])], "c a b"),
            ("among others", [("a", [[]]), ("b", [[MAXIMIZED, ACTIVATED, FULLSCREEN]]),
                              ("c", [[MINIMIZED]])], "b a c"),
            ("unknown states", [("a", [[]]), ("b", [[7, 0xFFFFFFFF, ACTIVATED]])], "b a"),
            ("one a seat", [("a", [[]]), ("b", [[ACTIVATED]]), ("c", [[]]),
                            ("d", [[ACTIVATED]])], "b d a c"),
            ("the last state counts", [("a", [[]]), ("b", [[ACTIVATED], []]),
                                       ("c", [[], [ACTIVATED]])], "c a b"),
        ]
        for name, toplevels, expected in cases:
            with self.subTest(name):
                bound = []
                path, thread = self.serve_socket(scripted_compositor, bound,
                                                 stated_toplevels(toplevels))
                status, out, err = self.run_wintitles(self.weston.env(WAYLAND_DISPLAY=path))
                thread.join(TIMEOUT)
                self.assertEqual((status, err, bound), (0, b"", [1]))
                self.assertEqual(out, b"".join(listed(t.encode()) for t in expected.split()))

    @staticmethod
    def without_runtime_folder(env):
        del env["XDG_RUNTIME_DIR"]
        return env

    def test_no_runtime_folder_is_said_by_us_alone(self):
        # A compositor named by a bare name is looked for in
        # XDG_RUNTIME_DIR; one named by its path needs none.
        socket_path = os.path.join(self.weston.runtime, self.weston.socket())
        cases = [("wayland-1", b"XDG_RUNTIME_DIR is not set, which WAYLAND_DISPLAY needs"),
                 (socket_path, b"the Wayland compositor offers no window list")]
        for name, warning in cases:
            with self.subTest(name=name):
                env = self.without_runtime_folder(
                    self.weston.env(DISPLAY=self.display, WAYLAND_DISPLAY=name))
                self.assertFallsBack(env, warning + b": only X11 windows are listed")

    def test_a_named_compositor_loads_libwayland(self):
        from x11_test import mapped_while_waiting
        files = b" ".join(mapped_while_waiting([EXE], self.weston.env(DISPLAY=self.display)))
        self.assertIn(b"libwayland-client.so", files)

    def test_unreachable_compositor_falls_back_with_a_warning(self):
        self.assertFallsBack(self.weston.env(DISPLAY=self.display, WAYLAND_DISPLAY="wayland-none"),
                             b"cannot connect to the Wayland compositor: "
                             b"only X11 windows are listed")


# As many of a thing as a compositor's are kept (MAX_WAYLAND_OBJECTS).
KEPT = 65536

# Each toplevel list as the hostile scripts speak it: its one global, and
# the opcodes of a handle's title and done.
TOPLEVEL_LISTS = {
    "standard list": ((2, "ext_foreign_toplevel_list_v1", 1), 2, 1),
    "wlroots' list": ((1, "zwlr_foreign_toplevel_manager_v1", 3), 0, 5),
}


def announced(manager, handle, title, title_opcode, done_opcode=None):
    """A toplevel as the list sends it: announced, titled, and done unless
    done_opcode is None."""
    return (message(manager, 0, struct.pack("=I", handle)) +
            message(handle, title_opcode, wire_string(title)) +
            (message(handle, done_opcode) if done_opcode is not None else b""))


def flood(send, manager, first, title_opcode):
    """Toplevels that never describe themselves, 1,024 a write, until the
    client goes."""
    handle = first
    while True:
        send(0, 0, raw=b"".join(announced(manager, handle + n, "flood", title_opcode)
                                for n in range(1024)))
        handle += 1024


# The hostile scripts, for either list: (title, done) are its opcodes.
def never_done(title, done):
    def on_bind(send, name, manager):
        send(0, 0, raw=announced(manager, SERVER_ID, "kept", title, done) +
             announced(manager, SERVER_ID + 1, "stuck", title))
    return on_bind


def flooding(title, done):
    def on_bind(send, name, manager):
        send(0, 0, raw=announced(manager, SERVER_ID, "kept", title, done))
        flood(send, manager, SERVER_ID + 1, title)
    return on_bind


def flooding_once_complete(title, done):
    """The list complete, then new toplevels without end."""
    def on_bind(send, name, manager):
        send(0, 0, raw=announced(manager, SERVER_ID, "a", title, done) +
             announced(manager, SERVER_ID + 1, "b", title, done))
        return lambda send: flood(send, manager, SERVER_ID + 2, title)
    return on_bind


def retitled_without_end(title, done):
    """A toplevel that never stops changing its title, and never says done:
    the socket is never empty, so the listing must read the clock unasked."""
    def on_bind(send, name, manager):
        send(0, 0, raw=announced(manager, SERVER_ID, "kept", title, done) +
             announced(manager, SERVER_ID + 1, "stuck", title))
        titles = b"".join(message(SERVER_ID + 1, title, wire_string("stuck %d" % n))
                          for n in range(4096))
        while True:
            send(0, 0, raw=titles)
    return on_bind


def kept_complete(title, done, then_flood):
    """As many complete toplevels as are kept; where then_flood, new ones
    without end once the list is complete, the first of them made ready to
    go at once."""
    def on_bind(send, name, manager):
        send(0, 0, raw=b"".join(announced(manager, SERVER_ID + n, "t%d" % n, title, done)
                                for n in range(KEPT)))
        if not then_flood:
            return None
        first = SERVER_ID + KEPT
        ready = [b"".join(announced(manager, first + n + k, "flood", title) for k in range(1024))
                 for n in range(0, 8 * KEPT, 1024)]

        def flooding(send):
            for each in ready:
                send(0, 0, raw=each)
            flood(send, manager, first + 8 * KEPT, title)
        return flooding
    return on_bind


def silent_once_bound(title, done):
    def on_bind(send, name, manager):
        send(0, 0, raw=announced(manager, SERVER_ID, "kept", title, done))
        return SILENT
    return on_bind


class Hostile(WaylandTest):
    """Scripted compositors that hang or flood: each listing ends within
    the deadline (5 s) and a second, in bounded memory, with what was
    complete listed, then a message and exit status 1."""
    runs_on = ("host", "debian13", "unstable")
    measured = True

    def hostile_run(self, on_bind, globals=(), answer=True):
        path, thread = self.serve_socket(scripted_compositor, [], on_bind, list(globals),
                                         None, answer)
        result = self.run_measured({"PATH": "/usr/bin:/bin", "WAYLAND_DISPLAY": path})
        thread.join(TIMEOUT)
        return result

    def test_toplevel_lists_hung_or_flooded(self):
        undescribed = (b"the Wayland compositor did not describe every toplevel within 5 "
                       b"seconds: the rest are not listed")
        capped = b"the Wayland compositor listed more than 65536 toplevels: the rest are not listed"
        late = b"the Wayland compositor did not answer within 5 seconds"
        # (what, script, exit status, lines, message, whether it waits out
        # the deadline)
        cases = [
            ("a toplevel never done", never_done, 1, [b"kept"], undescribed, True),
            ("a flood of toplevels, none done", flooding, 1, [b"kept"], capped, False),
            ("a title changing without end", retitled_without_end, 1, [b"kept"], late, True),
            ("a flood once the list is complete", flooding_once_complete, 0, [b"a", b"b"], b"",
             False),
            ("no answer once bound", silent_once_bound, 1, [b"kept"], late, True),
        ]
        for name, (offered, title, done) in TOPLEVEL_LISTS.items():
            for what, script, status, lines, said, waits in cases:
                with self.subTest(list=name, peer=what):
                    self.assertEnds(self.hostile_run(script(title, done), [offered]),
                                    status, lines, said, waits)

    def test_flood_once_the_list_is_complete_is_not_read(self):
        # As many toplevels as are kept, complete, then new ones without
        # end: they are neither listed nor kept, and once past the bound
        # not read; the listing costs what it costs without them.
        lines = [b"t%d" % n for n in range(KEPT)]
        for name, (offered, title, done) in TOPLEVEL_LISTS.items():
            with self.subTest(list=name):
                alone, flooded = (self.hostile_run(kept_complete(title, done, flood), [offered])
                                  for flood in (False, True))
                self.assertEnds(alone, 0, lines, b"", False)
                self.assertEnds(flooded, 0, lines, b"", False)
                if "ASAN_OPTIONS" not in os.environ:
                    self.assertLess(flooded[4], alone[4] + 2048, "KiB at the peak")

    def test_connection_hung_or_flooded(self):
        # (what, the globals offered, whether it answers, message, whether
        # it waits out the deadline)
        cases = [
            ("no answer to the first round trip", TOPLEVEL_LISTS["standard list"][:1], False,
             b"the Wayland compositor did not answer within 5 seconds", True),
            ("more globals than are kept",
             [(n, "flood_global_v1", 1) for n in range(1, 70001)], True,
             b"the Wayland compositor offered more than 65536 globals", False),
            # None of them is one the program asks about: nothing of them is
            # kept, however long their names.
            ("as many globals as are kept, each named with 4,000 bytes",
             [(n, "g%d_" % n + "x" * 3990, 1) for n in range(1, KEPT + 1)], True,
             b"the Wayland compositor offers no window list, and DISPLAY is not set", False),
        ]
        for what, globals, answer, said, waits in cases:
            with self.subTest(what):
                self.assertEnds(self.hostile_run(None, globals, answer), 1, [], said, waits)

    # Where standard error goes: (what, the locale of its terminal, or None
    # for a pipe), and how each shows the text below: ESC ] 0;owned BEL
    # ESC [2J, CSI as a C1 control (U+009B), and U+00DB, whose second byte
    # is CSI to a terminal of an 8-bit character set.
    HOSTILE_TEXT = "\x1b]0;owned\x07\x1b[2J\u009b\u00db"
    READERS = [("a pipe", None, b"?]0;owned??[2J??\xc3\x9b"),
               ("a UTF-8 terminal", "C.UTF-8", b"?]0;owned??[2J??\xc3\x9b"),
               ("a C-locale terminal", "C", b"?]0;owned??[2J????")]

    def test_environment_named_in_a_message_is_shown_printable(self):
        # (the variables, the message around what they name)
        cases = [
            ({"WAYLAND_DISPLAY": self.HOSTILE_TEXT, "XDG_RUNTIME_DIR": "/nonexistent"},
             b'cannot connect to the Wayland compositor "%s", and DISPLAY is not set'),
            ({"DISPLAY": self.HOSTILE_TEXT}, b"cannot open display %s"),
        ]
        for variables, said in cases:
            for reader, locale, shown in self.READERS:
                with self.subTest(list(variables)[0], to=reader):
                    result = self.run_measured(dict(variables, PATH="/usr/bin:/bin"), locale)
                    self.assertEnds(result, 1, [], said % shown, False)

    def test_libwaylands_log_is_ours_prefixed_and_printable(self):
        # A protocol error as the compositor words it, which libwayland
        # logs: its line and then ours, each prefixed; and a string that
        # libwayland refuses to read, which it says in its own words.
        def protocol_error(send, name, manager):
            send(1, 0, struct.pack("=II", 1, 0) + wire_string(self.HOSTILE_TEXT.encode()))
        lost = b"wintitles: lost the connection to the Wayland compositor"
        for reader, locale, shown in self.READERS:
            with self.subTest("a protocol error carrying escapes", to=reader):
                path, thread = self.serve_socket(scripted_compositor, [], protocol_error,
                                                 [TOPLEVEL_LISTS["standard list"][0]])
                code, out, err, seconds, peak = self.run_measured(
                    {"PATH": "/usr/bin:/bin", "WAYLAND_DISPLAY": path}, locale)
                thread.join(TIMEOUT)
                self.assertEqual((code, out), (1, b""))
                logged, *rest = err.split(b"\n")
                self.assertEqual(rest, [lost, b""])
                # libwayland 1.23 and later name objects with "#".
                self.assertRegex(logged, rb"^wintitles: libwayland: wl_display[@#]1: error 0: " +
                                 re.escape(shown) + rb"$")
                self.assertLess(seconds, self.DEADLINE + 1)

        # A global whose interface is a null string.
        def null_string(listener):
            client, _ = listener.accept()
            with client:
                client.settimeout(TIMEOUT)
                client.recv(4096)  # get_registry and sync
                client.sendall(message(2, 0, struct.pack("=II", 1, 0) + struct.pack("=I", 1)))
                with contextlib.suppress(OSError):
                    while client.recv(4096):
                        pass
        path, thread = self.serve_socket(null_string)
        code, out, err, seconds, peak = self.run_measured(
            {"PATH": "/usr/bin:/bin", "WAYLAND_DISPLAY": path})
        thread.join(TIMEOUT)
        lines = err.split(b"\n")
        self.assertEqual((code, out, lines[-2:]), (1, b"", [
            b'wintitles: cannot connect to the Wayland compositor "%s", and DISPLAY is not set'
            % PLACE.inside(path).encode(), b""]))
        self.assertGreater(len(lines), 2, "libwayland said why")
        for line in lines[:-2]:
            self.assertRegex(line, rb"^wintitles: libwayland: [ -~]+$")

    def test_compositor_that_takes_no_connection(self):
        # Its queue of connections is full, and it takes none from it: a
        # connect that waits would wait for ever.
        done = threading.Event()

        def full_queue(listener):
            listener.listen(0)
            queued = []
            while True:
                waiting = socket.socket(socket.AF_UNIX)
                waiting.setblocking(False)
                try:
                    waiting.connect(listener.getsockname())
                except BlockingIOError:
                    waiting.close()
                    break
                queued.append(waiting)
            ready.set()
            done.wait(TIMEOUT)
            for waiting in queued:
                waiting.close()
        ready = threading.Event()
        path, thread = self.serve_socket(full_queue)
        ready.wait(TIMEOUT)
        result = self.run_measured({"PATH": "/usr/bin:/bin", "WAYLAND_DISPLAY": path})
        done.set()
        thread.join(TIMEOUT)
        self.assertEnds(result, 1, [], b"the Wayland compositor did not answer within 5 seconds",
                        True)


if __name__ == "__main__":
    run_group(sys.modules[__name__], [PLACE and PLACE.root + EXE, FIXTURE], PLACE)
