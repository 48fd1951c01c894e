#!/usr/bin/env python3
"""End-to-end tests of the Linux wintitles on headless KWin, Plasma's
compositor, with XWayland.

Usage: plasma_test.py GROUP, where GROUP is one of the TestCase classes
below. RELEASE names where KWin runs: Debian 12 here (KWin 5.27), or the
Debian 13 or unstable tree that the test command holds (KWin 6.3 and 6.7),
where wintitles is the one that the package installed there. KWin runs as
we are, with a private XDG_RUNTIME_DIR, and is stopped when its group ends.
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from harness import (TIMEOUT, OfferedAt, cut_proxy, lines_of, listed, run_group,  # noqa: E402
                     wait_for_line)
from programs import RealPrograms  # noqa: E402
from compositor import (BUILD, EXE, FIXTURE, PLACE, REPORT_DISPLAY, Compositor,  # noqa: E402
                        TitlesChanging, WaylandTest, poll, scratch_folder, x_display_of)
from scripted_compositor import (SERVER_ID, SILENT, message, scripted_compositor,  # noqa: E402
                                 wire_string)


def kwin_version():
    """KWin's version, as its package says: the installed kwin_wayland
    carries a file capability that exec refuses here."""
    said = subprocess.run(PLACE.command(["dpkg-query", "-W", "-f", "${Version}", "kwin-wayland"]),
                          capture_output=True, timeout=TIMEOUT)
    return said.stdout.decode()

# What a Plasma session sets, for KWin 6.3 to find desktop files (and so its
# grants) at all: the applications menu that the session names. The menu
# is plasma-workspace's in a real session; this one takes every entry.
PLASMA_MENU = """<Menu><Name>Applications</Name><DefaultAppDirs/><DefaultDirectoryDirs/>
<Include><All/></Include></Menu>
"""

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

    def captions_of(self, out, title):
        """The lines for windows of that title: KWin 5 gives the second and
        later ones " <2>" and so on."""
        return sum(line == title or line.startswith(title + b" <")
                   for line in lines_of(self, out))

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


class KWin(RealPrograms, TitlesChanging, KWinBase):
    runs_on = ("host-debian12", "debian12", "debian13", "unstable")
    program_user = []  # KWin runs as we do

    def programs_server(self):
        return self.kwin

    def programs_display(self):
        return self.display

    def focus_targets(self, t):
        # xdotool reaches the XWayland windows alone; KWin raises the window
        # it activates, and lists topmost first.
        return [f"{t} XWayland qt", f"{t} xterm", f"{t} XWayland zenity", f"{t} XWayland gtk4"]

    def focus(self, title):
        found = subprocess.run(PLACE.command(["xdotool", "search", "--name",
                                              "^" + re.escape(title.decode()) + "$"]),
                               env=self.x_env, capture_output=True).stdout.split()
        if found:
            subprocess.run(PLACE.command(["xdotool", "windowactivate", found[0].decode()]),
                           env=self.x_env, capture_output=True)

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
    runs_on = ("host-debian12", "debian12", "debian13", "unstable")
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
    runs_on = ("debian13", "unstable")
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


# KWin's window list as the hostile scripts speak it, at version 17: the
# global; the requests get_window_by_uuid and get_stacking_order; the events
# window_with_uuid, title_changed and initial_state, and the stacking
# order's window and done.
PLASMA = (3, "org_kde_plasma_window_management", 17)
GET_WINDOW_BY_UUID, GET_STACKING_ORDER = 2, 3
WINDOW_WITH_UUID, TITLE_CHANGED, INITIAL_STATE = 4, 0, 6
STACKED, STACKING_DONE = 0, 1


def uuid(n, lengths={}):
    """The uuid of window n: "w" and its number, filled to the length that
    lengths gives it, if any."""
    return ("w%d" % n).ljust(lengths.get(n, 0), "-")


def window_announced(manager, n, lengths={}):
    return message(manager, WINDOW_WITH_UUID,
                   struct.pack("=I", n) + wire_string(uuid(n, lengths)))


class PlasmaScript:
    """KWin's list, scripted: windows w0, w1, ... titled by titles, all
    stacked; what hangs or floods is the test's, through the hooks."""

    def __init__(self, titles, described=None, stacking_done=True, silent=False, flood=None,
                 flood_stacking=False, flood_later=False, lengths={}):
        self.titles = titles
        self.lengths = lengths  # the uuids' lengths, of those filled
        self.described = described if described is not None else titles  # with initial_state
        self.stacking_done, self.silent = stacking_done, silent
        self.flood, self.flood_stacking, self.flood_later = flood, flood_stacking, flood_later

    def flood_windows(self, send, manager):
        """Windows that no stacking order names, 1,024 a write, until the
        client goes."""
        n = len(self.titles)
        while True:
            send(0, 0, raw=b"".join(window_announced(manager, n + k) for k in range(1024)))
            n += 1024

    def on_bind(self, send, name, manager):
        send(0, 0, raw=b"".join(window_announced(manager, n, self.lengths)
                                for n in range(len(self.titles))))
        if self.flood == "at once":
            self.flood_windows(send, manager)
        if self.flood == "once complete":
            return lambda send: self.flood_windows(send, manager)
        return SILENT if self.silent else None

    def on_request(self, send, target, opcode, request):
        if opcode == GET_STACKING_ORDER:
            stacking, = struct.unpack("=I", request)
            entries = b"".join(message(stacking, STACKED, wire_string(uuid(n, self.lengths)))
                               for n in range(len(self.titles)))
            send(0, 0, raw=entries)
            while self.flood_stacking:
                send(0, 0, raw=entries * 1024)
            if self.stacking_done:
                send(stacking, STACKING_DONE)
        elif opcode == GET_WINDOW_BY_UUID:
            window, = struct.unpack_from("=I", request)
            n = int(re.match(rb"w(\d+)", request[8:]).group(1))
            send(window, TITLE_CHANGED, wire_string(self.titles[n]))
            if self.titles[n] in self.described:
                send(window, INITIAL_STATE)


class Hostile(WaylandTest):
    """A scripted KWin that hangs or floods: each listing ends within the
    deadline (5 s) and a second, in bounded memory, with what was complete
    listed, then a message and exit status 1."""
    runs_on = ("host", "debian13", "unstable")
    measured = True

    def test_window_list_hung_or_flooded(self):
        undescribed = b"KWin did not describe every window within 5 seconds: the rest are not listed"
        unordered = b"KWin did not send the window list and its stacking order within 5 seconds"
        long_uuids = b"KWin named windows by uuids longer than its own: those are not listed"
        # (what, the script, exit status, lines topmost first, message,
        # whether it waits out the deadline)
        cases = [
            ("whole", PlasmaScript(["a", "b"]), 0, [b"b", b"a"], b"", False),
            ("a window never described", PlasmaScript(["kept", "stuck"], described=["kept"]),
             1, [b"kept"], undescribed, True),
            ("a stacking order never done", PlasmaScript(["a"], stacking_done=False), 1, [],
             unordered, True),
            ("no answer once bound", PlasmaScript(["a"], silent=True), 1, [], unordered, True),
            ("a flood of windows", PlasmaScript(["a"], flood="at once"), 1, [],
             b"KWin listed more than 65536 windows: the rest are not listed", False),
            ("a flood of windows once the list is complete",
             PlasmaScript(["a", "b"], flood="once complete"), 0, [b"b", b"a"], b"", False),
            ("a stacking order without end", PlasmaScript(["a"], flood_stacking=True), 1, [],
             b"KWin sent a stacking order of more than 65536 windows", False),
            # KWin's uuids are 38 bytes: a window named by a longer one is
            # left out, and the rest are listed.
            ("a uuid of KWin's length", PlasmaScript(["a", "b"], lengths={0: 38}), 0,
             [b"b", b"a"], b"", False),
            ("a uuid longer than KWin's", PlasmaScript(["a", "long", "c"], lengths={1: 39}), 1,
             [b"c", b"a"], long_uuids, False),
            ("as many windows as are kept, each with a 4,000-byte uuid",
             PlasmaScript(["w"] * 65536, lengths=dict.fromkeys(range(65536), 4000)), 1, [],
             long_uuids, False),
        ]
        for what, script, status, lines, said, waits in cases:
            with self.subTest(what):
                path, thread = self.serve_socket(scripted_compositor, [], script.on_bind,
                                                 [PLASMA], script.on_request)
                result = self.run_measured({"PATH": "/usr/bin:/bin", "WAYLAND_DISPLAY": path})
                thread.join(TIMEOUT)
                self.assertEnds(result, status, lines, said, waits)


if __name__ == "__main__":
    run_group(sys.modules[__name__], [PLACE and PLACE.root + EXE, FIXTURE], PLACE)
