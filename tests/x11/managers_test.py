#!/usr/bin/env python3
"""End-to-end tests of the Linux wintitles under real window managers, with
real clients: jwm and pekwm on a private Xvfb among the fixture's windows,
and the managers of Debian's desktops and others, each on its own Xvfb, on
this machine or in the tree of a release.

Usage: managers_test.py GROUP, where GROUP is one of the TestCase classes below.
"""

import os
import re
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from harness import (RELEASES, TIMEOUT, Pipes, listed, missing, release,  # noqa: E402
                     run_group)
from programs import NEVER_SHOWN, PROGRAMS  # noqa: E402
from x11_test import EXE, FIXTURE, X11Test, start_display, stop  # noqa: E402


def pekwm_home():
    """A home whose pekwm groups every xmessage into one tabbed frame."""
    home = tempfile.mkdtemp()
    config = os.path.join(home, ".pekwm")
    shutil.copytree("/etc/pekwm", config)
    with open(os.path.join(config, "autoproperties"), "a") as rules:
        rules.write('\nProperty = "^xmessage,^Xmessage" {\n'
                    '\tApplyOn = "Start New"\n'
                    '\tGroup = "tabs" { Size = "0"; Behind = "True" }\n}\n')
    return home


class OnManager(X11Test):
    """The fixture's display with a window manager from Debian on it."""
    window_manager = None

    @classmethod
    def setUpClass(cls):
        for tool in [cls.window_manager, "wmctrl"]:
            if shutil.which(tool) is None:
                raise missing(f"{tool} is not installed")
        super().setUpClass()
        cls.wm = None
        cls.home = None
        if cls.window_manager == "pekwm":
            cls.home = pekwm_home()
            cls.env["HOME"] = cls.home
        log = tempfile.TemporaryFile()

        def start():
            cls.wm = subprocess.Popen([cls.window_manager], env=cls.env,
                                      stdin=subprocess.DEVNULL, stdout=log,
                                      stderr=subprocess.STDOUT)

        def ready():
            # A manager that died as it started (pekwm did once, in a
            # full run) is started again.
            if cls.wm.poll() is not None:
                start()
                return False
            return subprocess.run(["wmctrl", "-m"], env=cls.env, capture_output=True,
                                  stdin=subprocess.DEVNULL).returncode == 0

        start()
        try:
            cls.poll(ready, "the window manager")
        except AssertionError as error:
            log.seek(0)
            cls.tearDownClass()
            raise AssertionError(f"{error}: {log.read()[-2000:]!r}") from None
        finally:
            log.close()

    @classmethod
    def tearDownClass(cls):
        if cls.wm:
            stop(cls.wm)
        super().tearDownClass()
        if cls.home:
            shutil.rmtree(cls.home)


class RealClients:
    """Mixin: real X clients from Debian, ended when the test ends."""

    def start_clients(self, *commands):
        env = dict(self.env, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        for command in commands:
            if shutil.which(command[0]) is None:
                raise missing(f"{command[0]} is not installed")
            process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addCleanup(stop, process)

    def wait_managed(self, titles):
        """Polls until the manager's _NET_CLIENT_LIST holds windows of every
        title (xprop, since Debian 13's wmctrl -l dies of a client without
        WM_CLIENT_MACHINE)."""
        def xprop(*args):
            return subprocess.run(PLACE.command(["xprop", *args]), env=self.env,
                                  capture_output=True, stdin=subprocess.DEVNULL).stdout

        def managed():
            ids = re.findall(rb"0x[0-9a-f]+", xprop("-root", "_NET_CLIENT_LIST"))
            names = b"".join(xprop("-id", i.decode(), "WM_NAME", "_NET_WM_NAME") for i in ids)
            return all(title in names for title in titles)
        self.poll(managed, "the window manager to manage the windows")

    def assertListedOnce(self, titles):
        """A run that ends well and quietly, with each of titles (str)
        listed once: its output."""
        status, out, err = self.run_wintitles()
        self.assertEqual((status, err), (0, b""))
        self.assertListed(out, self.token, [listed(title.encode()) for title in titles])
        return out


class WindowManager(RealClients, OnManager):
    window_manager = "jwm"

    def test_framed_clients_are_listed_once(self):
        t = self.token
        titles = [t + b" managed %d" % i for i in range(5)]
        hidden = t + b" withdrawn"
        with self.windows(*(("net", "map", s) for s in titles), ("net", "unmap", hidden)):
            self.wait_managed(titles)
            status, out, err = self.run_wintitles()
        self.assertEqual((status, err), (0, b""))
        self.assertListed(out, t, [listed(s) for s in titles + [hidden]])

    def test_real_clients_titles_in_utf8(self):
        # xmessage sets WM_NAME only: COMPOUND_TEXT where the title is not
        # Latin-1, STRING where it is.
        t = self.token.decode()
        titles = [f"{t} Привет café", f"{t} café", f"{t} clock"]
        self.start_clients(["xmessage", "-title", titles[0], "one"],
                           ["xmessage", "-title", titles[1], "two"],
                           ["xclock", "-title", titles[2]])
        self.wait_managed([t.encode() + b" clock"])
        self.poll(lambda: all(title.encode() in self.run_wintitles()[1] for title in titles),
                  "the clients' titles")
        self.assertListedOnce(titles)


class TabbedManager(RealClients, OnManager):
    """pekwm with a rule that groups every xmessage as tabs of one frame."""
    window_manager = "pekwm"

    def test_every_tab_is_listed(self):
        t = self.token.decode()
        titles = [f"{t} tab {i}" for i in range(3)]
        for title in titles:
            self.start_clients(["xmessage", "-title", title, title])
            # One at a time, so that each joins the frame of the first.
            self.poll(lambda: title.encode() in self.run_wintitles()[1], "the tab")
        # pekwm lists no client until one is activated, and then only the
        # frame's active tab: the others must be found all the same.
        # The tab is listed as soon as xmessage has made it, which may be
        # before pekwm manages it, and pekwm left the one activation sent
        # then unheeded in 1 run of 10 to 20 here: it is sent again.
        tab = subprocess.run(["xdotool", "search", "--name", "^" + re.escape(titles[1]) + "$"],
                             env=self.env, capture_output=True).stdout.split()[0]
        self.poll(lambda: b"0x" in subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST"],
                                                  env=self.env, capture_output=True).stdout,
                  "pekwm to list the active tab",
                  again=lambda: subprocess.run(["xdotool", "windowactivate", tab],
                                               env=self.env, capture_output=True))
        self.assertListedOnce(titles)


# The window managers of Debian's desktops (xfwm4: Xfce, muffin: Cinnamon,
# marco: MATE, mutter and metacity: GNOME on Xorg and Flashback, kwin_x11:
# Plasma on X11, openbox: LXQt and LXDE) and others: each group's command,
# run in a session bus of its own, and the files of its home.
I3_CONFIG = "font pango:monospace 8\nbar {\n  status_command echo\n}\n"
MANAGERS = {
    "Xfwm4": ["xfwm4"], "Muffin": ["muffin", "--replace"], "Marco": ["marco"],
    "Mutter": ["mutter", "--x11", "--replace"], "Metacity": ["metacity"],
    "KWinX11": ["kwin_x11"], "Openbox": ["openbox"], "IceWM": ["icewm"],
    "Fluxbox": ["fluxbox"], "Fvwm": ["fvwm"], "WindowMaker": ["wmaker"], "I3": ["i3"],
    "Awesome": ["awesome"], "Herbstluftwm": ["herbstluftwm"],
}
# awesome's own rc.lua tiles and places each client away from the others,
# which takes it minutes for 200 clients: floating, on two tags.
AWESOME_CONFIG = """local awful = require("awful")
awful.layout.layouts = { awful.layout.suit.floating }
awful.screen.connect_for_each_screen(function(s)
    awful.tag({ "1", "2" }, s, awful.layout.suit.floating)
end)
"""
MANAGER_FILES = {
    "Awesome": {".config/awesome/rc.lua": AWESOME_CONFIG},
    "I3": {".config/i3/config": I3_CONFIG},
    # Every xmessage a tab of one frame.
    "FluxboxTabs": {".fluxbox/apps": "[group]\n  [app] (name=xmessage)\n[end]\n"},
    "I3Tabs": {".config/i3/config": "workspace_layout tabbed\n" + I3_CONFIG},
}
def manager_home(manager, folder=None):
    """A new home for the manager (a key of MANAGERS or MANAGER_FILES), with
    its files, made in folder."""
    home = tempfile.mkdtemp(prefix="wintitles-wm.", dir=folder)
    for name, text in MANAGER_FILES.get(manager, {}).items():
        os.makedirs(os.path.dirname(os.path.join(home, name)), exist_ok=True)
        with open(os.path.join(home, name), "w") as f:
            f.write(text)
    return home


# A panel that stays on top, where the manager's desktop has one, with a
# session bus for its settings.
PANELS = {"Xfwm4": ["dbus-run-session", "--", "xfce4-panel"]}
PANEL_TITLES = {"Xfwm4": b"xfce4-panel"}
# Bars that the manager makes but does not list: found in their own
# top-level windows all the same.
BARS = {"IceWM": b"TaskBar", "I3": b"i3bar for output screen"}


def processes_with(variable):
    """The processes whose environment holds the variable (b"NAME=value")."""
    found = []
    for pid in os.listdir("/proc"):
        try:
            with open(f"/proc/{pid}/environ", "rb") as environ:
                if variable in environ.read().split(b"\0"):
                    found.append(int(pid))
        except (OSError, ValueError):
            pass
    return found


# Where the X11 groups of a release run; a tree's own wintitles is the one
# its package installed.
PLACE = release()


class ManagerTest(RealClients, Pipes, unittest.TestCase):
    """A window manager on its own Xvfb, with real clients, where the test
    command runs them: on this machine, or in the tree of the release that
    RELEASE names."""
    manager = None  # the key of MANAGERS, with "Tabs" for its tabbed form
    poll = staticmethod(X11Test.poll)

    @classmethod
    def setUpClass(cls):
        cls.command = MANAGERS[cls.manager.replace("Tabs", "")]
        for tool in [cls.command[0], "Xvfb", "xterm", "xmessage", "xdotool", "xwininfo", "xprop",
                     "dbus-run-session"]:
            if PLACE.which(tool) is None:
                raise missing(f"{tool} is not installed on {RELEASES[PLACE.name]}")
        cls.exe = "/usr/bin/wintitles" if PLACE.root else EXE
        # A manager that could not reach its new display at all, as now and
        # then happens in a long run, gets a new display and another try:
        # what is tested is the listing under it, not its start.
        for attempt in range(3):
            cls.start_session()
            try:
                cls.poll(lambda: cls.wm.poll() is not None or cls.xprop("-root",
                             "_NET_SUPPORTING_WM_CHECK").count(b"window id"),
                         "the window manager")
                if cls.wm.poll() is None:
                    cls.describe()
                    return
                log = cls.read_log()
            except BaseException:
                cls.tearDownClass()
                raise
            cls.tearDownClass()
            unreachable = re.search(r"open display|connect to xserver", log, re.I)
            if not unreachable or attempt == 2:
                raise AssertionError(f"{cls.command[0]} did not start: {log}")
            print(f"== {cls.command[0]} could not reach {cls.display}, tried again: {log}",
                  file=sys.stderr, flush=True)

    @classmethod
    def start_session(cls):
        """A new display, and the manager on it in a session bus of its own."""
        cls.home = manager_home(cls.manager, PLACE.root + "/tmp" if PLACE.root else None)
        cls.xvfb, cls.display = start_display(PLACE.command)
        home = PLACE.inside(cls.home)
        cls.env = {"PATH": "/usr/bin:/bin", "DISPLAY": cls.display, "HOME": home,
                   "XDG_RUNTIME_DIR": home, "XDG_CONFIG_HOME": home + "/.config",
                   "XDG_CACHE_HOME": home + "/.cache", "XDG_SESSION_TYPE": "x11",
                   "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        cls.log = open(os.path.join(cls.home, "log"), "wb")
        cls.wm = subprocess.Popen(PLACE.command(["dbus-run-session", "--"] + cls.command),
                                  env=cls.env, stdin=subprocess.DEVNULL, stdout=cls.log,
                                  stderr=subprocess.STDOUT, start_new_session=True)
        # The test command stops what is left of the session should this
        # process be killed before it can.
        cls.leftover = None
        if os.environ.get("WINTITLES_RUN_DIR"):
            cls.leftover = os.path.join(os.environ["WINTITLES_RUN_DIR"], f"session.{cls.wm.pid}")
            open(cls.leftover, "w").close()

    @classmethod
    def tearDownClass(cls):
        if cls.wm.poll() is None:
            os.killpg(cls.wm.pid, signal.SIGTERM)
            try:
                cls.wm.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        # Then whatever of the session is left: fluxbox outlives its
        # session bus's end.
        try:
            os.killpg(cls.wm.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        cls.wm.wait()
        # D-Bus starts xfwm4's xfconfd outside the session's group, and it
        # outlives the bus: left running, it writes its settings into the
        # home later, making the home and the run's folder around it again
        # after they are removed. It is found by the session's HOME.
        home = b"HOME=" + cls.env["HOME"].encode()
        deadline = time.monotonic() + TIMEOUT
        while (left := processes_with(home)) and time.monotonic() < deadline:
            for pid in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            time.sleep(0.05)
        if cls.leftover:
            os.unlink(cls.leftover)
        stop(cls.xvfb)
        cls.log.close()
        shutil.rmtree(cls.home, ignore_errors=True)

    @classmethod
    def describe(cls):
        """Names the release and the manager in every failure's log."""
        name = cls.xprop("-id", re.findall(rb"0x[0-9a-f]+", cls.xprop(
            "-root", "_NET_SUPPORTING_WM_CHECK"))[0].decode(), "_NET_WM_NAME")
        print(f"== {cls.__name__} on {RELEASES[PLACE.name]}: {name.decode(errors='replace')}",
              file=sys.stderr, flush=True)

    @classmethod
    def read_log(cls):
        with open(os.path.join(cls.home, "log"), "rb") as f:
            return f.read()[-2000:].decode(errors="replace")

    @classmethod
    def xprop(cls, *args):
        return subprocess.run(PLACE.command(["xprop", *args]), env=cls.env, capture_output=True,
                              stdin=subprocess.DEVNULL).stdout

    def tool(self, *args):
        return subprocess.run(PLACE.command(list(args)), env=self.env, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=TIMEOUT).stdout.decode()

    def setUp(self):
        self.token = b"xm" + secrets.token_hex(4).encode()

    def start_clients(self, *commands):
        for command in commands:
            process = subprocess.Popen(PLACE.command(command), env=self.env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            self.addCleanup(stop, process)

    def run_wintitles(self):
        done = subprocess.run(PLACE.command([self.exe]), env=self.env, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=TIMEOUT)
        return done.returncode, done.stdout, done.stderr

    def poll_showing_last(self, ready, what):
        """poll, whose failure shows self.last: what ready() saw last."""
        try:
            self.poll(ready, what)
        except AssertionError as error:
            raise AssertionError(f"{error}: {self.last}")

    def client(self, title):
        """The window that carries the title, as xdotool finds it."""
        found = self.tool("xdotool", "search", "--name", "^" + re.escape(title) + "$").split()
        return int(found[0]) if found else None

    def on_screen_in_stacking_order(self, titles):
        """The titles of the viewable clients, topmost first, as xwininfo
        gives the server's stacking of the top-level windows."""
        tops = [int(w, 16) for w in re.findall(r"^\s+(0x[0-9a-f]+)",
                                                 self.tool("xwininfo", "-root", "-children"),
                                                 re.M)]
        placed = []
        for title in titles:
            window = self.client(title)
            if window is None:
                continue
            info = self.tool("xwininfo", "-id", str(window))
            if "IsViewable" not in info:
                continue
            # Up to the top-level window that holds it.
            at = window
            for _ in range(8):
                if at in tops:
                    placed.append((tops.index(at), title))
                    break
                parent = re.search(r"Parent window id: (0x[0-9a-f]+)",
                                   self.tool("xwininfo", "-id", str(at), "-children"))
                # Past the root (0: xwininfo would wait for a click): the
                # frame came after the top-level windows were read.
                if parent is None or int(parent[1], 16) == 0:
                    break
                at = int(parent[1], 16)
        return [title for _, title in sorted(placed)]


    def active_title(self, titles):
        """The one of titles whose window _NET_ACTIVE_WINDOW names, or None."""
        named = re.findall(rb"0x[0-9a-f]+", self.xprop("-root", "_NET_ACTIVE_WINDOW"))
        active = int(named[0], 16) if named else None
        return next((title for title in titles if active and self.client(title) == active),
                    None)


class Managed(ManagerTest):
    """Every client is listed once, and those on screen in the server's
    stacking order, topmost first, as xwininfo tells it: one raised, one
    minimized, one sent to another workspace (where there is one)."""

    def test_every_client_once_on_screen_in_stacking_order(self):
        t = self.token.decode()
        titles = [f"{t} xterm"] + [f"{t} xmessage {i}" for i in range(5)]
        minimized, elsewhere, raised = titles[1], titles[2], titles[3]
        self.start_clients(["xterm", "-T", titles[0]],
                           *(["xmessage", "-title", title, "x"] for title in titles[1:]))
        self.wait_managed([title.encode() for title in titles])
        self.tool("xdotool", "windowminimize", str(self.client(minimized)))
        self.tool("xdotool", "set_desktop_for_window", str(self.client(elsewhere)), "1")
        self.tool("xdotool", "windowactivate", str(self.client(raised)))

        def agree():
            # The manager raises, maps and unmaps on its own time. The
            # window it says is active comes first, raised or not (i3 keeps
            # tiled windows where they are).
            out = self.run_wintitles()[1].decode(errors="replace").split("\n")
            on_screen = self.on_screen_in_stacking_order(titles)
            active = self.active_title(titles)
            if active in on_screen:
                on_screen = [active] + [title for title in on_screen if title != active]
            self.last = ([line for line in out if line in on_screen], on_screen)
            return self.last[0] == self.last[1] and len(on_screen) > 0
        self.poll_showing_last(agree, "wintitles and xwininfo to agree")
        self.assertListedOnce(titles)


class RealPrograms(ManagerTest):
    """GTK 3, GTK 4, Qt and xterm windows (and a panel, where the desktop
    has one): the window activated last is listed first, the shown windows
    before the minimized one and the one on another workspace, and the
    toolkits' hidden windows after all of them."""

    def test_active_first_then_shown_then_unshown_then_never_shown(self):
        for tool in ["zenity", "python3"] + PANELS.get(self.manager, [])[-1:]:
            if PLACE.which(tool) is None:
                raise missing(f"{tool} is not installed on {RELEASES[PLACE.name]}")
        t = self.token.decode()
        gtk3, gtk4, qt, xterm, minimized = (f"{t} {name}" for name in
                                            ["zenity", "gtk4", "qt", "xterm", "minimized"])
        titles = [gtk3, gtk4, qt, xterm, minimized]
        scripts = {}
        for name, text in PROGRAMS.items():
            with open(os.path.join(self.home, name), "w") as f:
                f.write(text)
            scripts[name] = PLACE.inside(os.path.join(self.home, name))
        self.start_clients(["zenity", "--info", "--title", gtk3, "--text", t],
                           ["python3", scripts["wintitles-gtk4.py"], gtk4],
                           ["python3", scripts["wintitles-qt.py"], qt],
                           ["xterm", "-T", xterm], ["xterm", "-T", minimized],
                           *([PANELS[self.manager]] if self.manager in PANELS else []))
        panel = PANEL_TITLES.get(self.manager)
        self.wait_managed([title.encode() for title in titles] + ([panel] if panel else []))
        self.tool("xdotool", "windowminimize", str(self.client(minimized)))
        self.tool("xdotool", "set_desktop_for_window", str(self.client(gtk3)), "1")
        self.last = None

        def first(title):
            # Asked again now and then: mutter may let the window activated
            # just before keep the focus.
            if time.monotonic() > self.asked + 0.5:
                self.tool("xdotool", "windowactivate", str(self.client(title)))
                self.asked = time.monotonic()
            out = self.run_wintitles()[1]
            self.last = out.split(b"\n")
            return out.startswith(listed(title.encode()))
        for title in [gtk4, xterm, qt]:
            self.asked = 0
            self.poll_showing_last(lambda: first(title), f"{title} to be listed first")

        def grouped():
            # The manager maps and unmaps on its own time.
            lines = self.run_wintitles()[1].split(b"\n")
            on_screen = self.on_screen_in_stacking_order(titles)
            self.last = (lines, on_screen)
            if any(lines.count(title.encode()) != 1 for title in titles):
                return False
            places = {title: lines.index(title.encode()) for title in titles}
            shown = [places[title] for title in on_screen]
            unshown = [places[title] for title in titles if title not in on_screen]
            hidden = [i for i, line in enumerate(lines) if line in NEVER_SHOWN]
            panels = [i for i, line in enumerate(lines) if panel and line == panel]
            return (lines[0] == qt.encode() and max(shown) < min(unshown, default=len(lines))
                    and len(hidden) > 0 and min(hidden) > max(places.values())
                    and (not panel or 0 < min(panels) < min(unshown, default=len(lines))))
        self.poll_showing_last(grouped,
                               "the shown windows before the others, the hidden ones last")
        out = self.assertListedOnce(titles)
        if self.manager in BARS:
            self.assertIn(BARS[self.manager], out.split(b"\n"))


class Tabbed(ManagerTest):
    """A manager whose configuration makes every xmessage a tab of one
    frame: every tab is listed once."""

    def test_every_tab_is_listed_once(self):
        t = self.token.decode()
        titles = [f"{t} tab {i}" for i in range(3)]
        for title in titles:
            self.start_clients(["xmessage", "-title", title, title])
            self.wait_managed([title.encode()])
        self.assertListedOnce(titles)


# One group a manager: Xfwm4, Muffin and the others. The managers of
# Debian's desktops run on each release (Debian 12's here where this is
# Debian 12); mutter 51 has no X11 backend, GNOME on Xorg is gone. The
# others run on Debian 12's.
DESKTOPS = {"Xfwm4", "Muffin", "Marco", "Mutter", "Metacity", "KWinX11", "Openbox"}
for _name in MANAGERS:
    _releases = ("debian13", "unstable") if _name in DESKTOPS else ()
    if _name == "Mutter":
        _releases = ("debian13",)
    globals()[_name] = type(_name, (Managed, RealPrograms), {
        "manager": _name, "runs_on": ("host-debian12", "debian12") + _releases})
FluxboxTabs = type("FluxboxTabs", (Tabbed,), {
    "manager": "FluxboxTabs", "runs_on": ("host-debian12", "debian12")})
I3Tabs = type("I3Tabs", (Tabbed,), {"manager": "I3Tabs", "runs_on": ("host-debian12", "debian12")})


if __name__ == "__main__":
    run_group(sys.modules[__name__], [PLACE and (PLACE.root + "/usr/bin/wintitles" if PLACE.root
                                                 else EXE), FIXTURE], PLACE)
