#!/usr/bin/env python3
"""End-to-end tests of the Linux wintitles on headless GNOME Shell, with the
GNOME Shell extension that `cmake --install` puts in a scratch prefix.

Usage: gnome_test.py GROUP, where GROUP is one of the TestCase classes
below. RELEASE names where the shell runs: Debian 12 here (GNOME Shell 43,
with the extension installed in a scratch prefix), or the Debian 13 or
unstable tree that the test command holds (GNOME Shell 48 and 51), where
wintitles and the extension are those its package installed. Each shell
runs as we are in dbus-run-session, with a private, empty system bus, and
is stopped when its group ends.
"""

import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from harness import TIMEOUT, listed, missing, run_group  # noqa: E402
from compositor import (EXE, PLACE, Compositor, WaylandTest, poll,  # noqa: E402
                        SystemBus, scratch_folder, version, x_display_of)

BUILD = os.environ.get("BUILD_DIR", "")
UUID = os.environ.get("EXTENSION_UUID", "")
EXTENSION_DIR = os.environ.get("EXTENSION_DIR", "")

START = """\
echo "$DBUS_SESSION_BUS_ADDRESS" > "$XDG_RUNTIME_DIR/bus.new"
mv "$XDG_RUNTIME_DIR/bus.new" "$XDG_RUNTIME_DIR/bus"
{enable}
echo $$ > "$XDG_RUNTIME_DIR/pid"
exec gnome-shell --headless --wayland --virtual-monitor 1280x720 --wayland-display wayland-gnome
"""


def shell_major():
    return int(version(["gnome-shell", "--version"]).split()[-1].split(".")[0])


class Shell:
    """A headless GNOME Shell whose extension folders are those of data_dirs;
    the extension is enabled before it starts."""

    def __init__(self, data_dirs, files=None, also_enabled=()):
        self.system = SystemBus()
        names = ", ".join(f"'{uuid}'" for uuid in (UUID, *also_enabled))
        enable = f"gsettings set org.gnome.shell enabled-extensions \"[{names}]\""
        try:
            self.shell = Compositor(
                ["dbus-run-session", "--", "sh", "{runtime}/start"],
                env={"LANG": "C.UTF-8", "XDG_DATA_DIRS": data_dirs,
                     "DBUS_SYSTEM_BUS_ADDRESS": self.system.address,
                     # XWayland displays from :1024, away from the other
                     # tests' ones; no accessibility bus.
                     "RUNNING_UNDER_GDM": "1", "NO_AT_BRIDGE": "1"},
                files={"start": START.format(enable=enable), **(files or {})}, as_nobody=False,
                main_pid_file="pid")
            bus = os.path.join(self.shell.runtime, "bus")
            poll(lambda: os.path.exists(bus), "the session bus")
            with open(bus) as f:
                self.bus = f.read().strip()
            self.env = self.shell.env(DBUS_SESSION_BUS_ADDRESS=self.bus)
            # The shell is up once it answers on the bus.
            poll(lambda: self.gdbus("org.gnome.Shell.Extensions.GetExtensionInfo", UUID)
                 .returncode == 0, "GNOME Shell")
            authority = glob.glob(os.path.join(self.shell.runtime, ".mutter-Xwaylandauth.*"))
            if not authority:
                raise AssertionError("the shell made no XWayland authority")
            with open(os.path.join(self.shell.runtime, "pid")) as f:
                # The lower of the two (public and private) displays.
                display = x_display_of(int(f.read()))
            if display is None:
                raise AssertionError("the shell made no XWayland display")
            self.x_env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "DISPLAY": display,
                          "XAUTHORITY": PLACE.inside(authority[0])}
        except BaseException:
            self.stop()
            raise

    def gdbus(self, method, *args, path="/org/gnome/Shell"):
        return subprocess.run(PLACE.command(
                                  ["gdbus", "call", "--session", "--dest", "org.gnome.Shell",
                                   "--object-path", path, "--method", method, *args]),
                              env={k: PLACE.inside(v) for k, v in self.env.items()},
                              capture_output=True, stdin=subprocess.DEVNULL, timeout=TIMEOUT)

    def stop(self):
        if hasattr(self, "shell"):
            self.shell.stop()
        self.system.stop()


class GnomeTest(WaylandTest):
    tools = ["gnome-shell", "dbus-run-session", "dbus-daemon", "gsettings", "gdbus", "xmessage",
             "xdotool"]
    installed = True  # the extension is in the shell's data folders

    also_enabled = ()  # the tests' own extensions that files() puts in

    @classmethod
    def files(cls, extension):
        """Files for the shell's home, given the installed extension's
        folder as seen from here."""
        return {}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.prefix = tempfile.mkdtemp(prefix="wintitles-prefix.", dir=scratch_folder())
        if PLACE.root:
            # The package installed the extension in the tree.
            share = None
            extension = PLACE.root + f"/usr/share/gnome-shell/extensions/{UUID}"
        else:
            installed = subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix],
                                       capture_output=True)
            if installed.returncode != 0:
                raise AssertionError(installed.stderr.decode())
            share = os.path.join(cls.prefix, "share")
            extension = os.path.join(share, "gnome-shell", "extensions", UUID)
        cls.shell = Shell((share + ":" if cls.installed and share else "") + "/usr/share",
                          cls.files(extension), cls.also_enabled)
        cls.env = cls.shell.env
        cls.x_env = cls.shell.x_env
        cls.describe(version(["gnome-shell", "--version"]))

    @classmethod
    def tearDownClass(cls):
        cls.shell.stop()
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def with_an_x11_window(self):
        """The listing of a desktop where an xmessage titled with the token
        and " X11" has been listed."""
        t = self.token
        self.x_client(t + b" X11")
        env = dict(self.env, **self.x_env)
        poll(lambda: listed(t + b" X11") in self.run_wintitles(env)[1], "the X11 window")
        return self.run_wintitles(env)

    def settled(self, expected):
        """The listing once every expected line is in it and two reads in a
        row agree: the shell stacks new windows on its own time."""
        last = [None]

        def ready():
            status, out, err = self.run_wintitles(self.env)
            done = all(line in out for line in expected) and out == last[0]
            last[0] = out
            return done
        poll(ready, "the windows to settle")
        return last[0]


ACTIVATOR = "activator@tests.wintitles.github.io"


class Gnome(GnomeTest):
    # From GNOME Shell 45 on, the tests' extension that activates a window
    # from inside the shell (activator/extension.js).
    @classmethod
    def setUpClass(cls):
        found = PLACE.which("gnome-shell") is not None  # else the group skips
        cls.also_enabled = (ACTIVATOR,) if found and shell_major() >= 45 else ()
        super().setUpClass()

    @classmethod
    def files(cls, extension):
        if not cls.also_enabled:
            return {}
        with open(os.path.join(HERE, "activator", "extension.js")) as f:
            source = f.read()
        metadata = {"uuid": ACTIVATOR, "name": "wintitles tests' activator",
                    "description": "Activates a window by its title.",
                    "shell-version": [str(shell_major())]}
        home = f".local/share/gnome-shell/extensions/{ACTIVATOR}/"
        return {home + "metadata.json": json.dumps(metadata), home + "extension.js": source}

    def test_native_and_xwayland_windows_once_topmost_first(self):
        t = self.token
        self.x_client(t + b" on XWayland")
        self.listing_holds(self.env, [listed(t + b" on XWayland")])
        made = [t + b" native 0", t + b" native 1"]
        minimized = t + b" minimized"
        with self.toplevels(self.env, *(f"title:{m.hex()}" for m in made), "title:", "untitled",
                            f"minimized:{minimized.hex()}"):
            expected = [listed(title) for title in made + [minimized, t + b" on XWayland"]]
            self.settled(expected)
            status, out, err = self.run_wintitles(self.env)
        self.assertEqual((status, err), (0, b""))
        self.assertListed(out, t, expected)
        lines = self.token_lines(out)
        # GNOME Shell 51 keeps a client's first window above its second;
        # the earlier ones raise the newer.
        newest, older = made if shell_major() >= 51 else made[::-1]
        self.assertLess(lines.index(newest), lines.index(older), lines)
        self.assertLess(lines.index(made[0]), lines.index(t + b" on XWayland"))

    def raise_window(self, title):
        if self.also_enabled:
            said = self.shell.gdbus("io.github.wintitles.Tests.Activate", title.decode(),
                                    path="/io/github/wintitles/Tests")
            self.assertEqual((said.returncode, said.stdout.strip()), (0, b"(true,)"),
                             said.stderr)
        else:
            # mutter 43 honours a raise that an X client asks for, where
            # it refuses to hand the focus to a window on another's word.
            subprocess.run(PLACE.command(["xdotool", "search", "--name", title.decode(),
                                          "windowraise"]),
                           env=self.x_env, capture_output=True, timeout=TIMEOUT)

    def test_raised_window_comes_first(self):
        t = self.token
        self.x_client(t + b" raised")
        self.listing_holds(self.env, [listed(t + b" raised")])
        with self.toplevels(self.env, f"title:{(t + b' native').hex()}"):
            self.settled([listed(t + b" native")])
            self.assertEqual(self.token_lines(self.run_wintitles(self.env)[1])[0], t + b" native")
            self.raise_window(t + b" raised")
            poll(lambda: self.token_lines(self.run_wintitles(self.env)[1])[:1] == [t + b" raised"],
                 "the raised window to be listed first")

    def test_extension_disabled_gives_the_hint_and_the_x11_windows(self):
        t = self.token
        self.x_client(t + b" X11")
        self.listing_holds(self.env, [listed(t + b" X11")])
        self.assertEqual(self.shell.gdbus("org.gnome.Shell.Extensions.DisableExtension",
                                          UUID).returncode, 0)
        try:
            env = dict(self.env, **self.x_env)
            with self.toplevels(self.env, f"title:{(t + b' native').hex()}"):
                status, out, err = self.run_wintitles(env)
            self.assertEqual((status, err), (
                0, f"wintitles: enable the GNOME Shell extension {UUID} (gnome-extensions "
                   f"enable {UUID}): only X11 windows are listed\n".encode()))
            self.assertIn(listed(t + b" X11"), out)
            self.assertNotIn(t + b" native", out)
        finally:
            self.shell.gdbus("org.gnome.Shell.Extensions.EnableExtension", UUID)
            poll(lambda: self.run_wintitles(self.env)[2] == b"", "the extension to answer again")

    def test_shell_gone_mid_listing(self):
        # The bus connection cut in the middle of the reply.
        t = self.token
        address = dict(part.split("=", 1) for part in
                       self.shell.bus.split(":", 1)[1].split(","))
        if "path" not in address and PLACE.root:
            self.skipTest("the session bus is abstract, in the tree's network namespace")
        server = (PLACE.root + address["path"] if "path" in address
                  else "\0" + address["abstract"])
        with self.toplevels(self.env, f"many:200:{(t + b' many').hex()}"):
            self.listing_holds(self.env, [], count=200)
            path, thread = self.cut_socket(server, 2000)
            status, out, err = self.run_wintitles(
                dict(self.env, DBUS_SESSION_BUS_ADDRESS=f"unix:path={PLACE.inside(path)}"))
            thread.join(TIMEOUT)
        self.assertEqual((status, out, err),
                         (1, b"", b"wintitles: lost the connection to GNOME Shell\n"))


class NotInstalled(GnomeTest):
    """A shell that found no extension: it was installed after the shell
    started, or not at all."""
    installed = False

    def test_hint_and_the_x11_windows(self):
        t = self.token
        status, out, err = self.with_an_x11_window()
        self.assertEqual((status, err), (
            0, f"wintitles: the GNOME Shell extension {UUID} is not loaded: log out and in "
               f"once after installing it: only X11 windows are listed\n".encode()))
        self.assertIn(listed(t + b" X11"), out)


class OutOfDate(GnomeTest):
    """An extension made for other releases, such as the Debian 12 one on a
    newer GNOME: a copy in the user's own extensions, which the shell
    prefers, names only GNOME Shell 40."""

    @classmethod
    def files(cls, extension):
        with open(os.path.join(extension, "metadata.json")) as f:
            metadata = json.load(f)
        metadata["shell-version"] = ["40"]
        with open(os.path.join(extension, "extension.js")) as f:
            source = f.read()
        home = f".local/share/gnome-shell/extensions/{UUID}/"
        return {home + "metadata.json": json.dumps(metadata), home + "extension.js": source}

    def test_hint_names_the_shell_and_the_cure(self):
        t = self.token
        status, out, err = self.with_an_x11_window()
        shell = version(["gnome-shell", "--version"]).split()[-1]
        self.assertEqual((status, err), (
            0, f"wintitles: the GNOME Shell extension {UUID} is made for other releases than "
               f"GNOME Shell {shell}: install the wintitles package made for this release: "
               f"only X11 windows are listed\n".encode()))
        self.assertIn(listed(t + b" X11"), out)


KIOSK_START = """\
echo "$DBUS_SESSION_BUS_ADDRESS" > "$XDG_RUNTIME_DIR/bus.new"
mv "$XDG_RUNTIME_DIR/bus.new" "$XDG_RUNTIME_DIR/bus"
echo $$ > "$XDG_RUNTIME_DIR/pid"
exec gnome-kiosk --wayland --headless --virtual-monitor 1280x800
"""


class Kiosk(WaylandTest):
    """GNOME Kiosk, a compositor of mutter's like the shell, which owns the
    shell's bus name but has no extensions and offers no window list: it is
    told so, never the extension's hint."""
    tools = ["gnome-kiosk", "dbus-run-session", "dbus-daemon", "gdbus"]

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.system = SystemBus()
        try:
            cls.kiosk = Compositor(["dbus-run-session", "--", "sh", "{runtime}/start"],
                                   env={"LANG": "C.UTF-8",
                                        "DBUS_SYSTEM_BUS_ADDRESS": cls.system.address,
                                        "NO_AT_BRIDGE": "1"},
                                   files={"start": KIOSK_START}, as_nobody=False,
                                   main_pid_file="pid")
            bus = os.path.join(cls.kiosk.runtime, "bus")
            poll(lambda: os.path.exists(bus), "the session bus")
            with open(bus) as f:
                cls.env = cls.kiosk.env(DBUS_SESSION_BUS_ADDRESS=f.read().strip())
            poll(lambda: b"true" in cls.owner(), "GNOME Kiosk on the session bus")
        except BaseException:
            cls.tearDownClass()
            raise
        cls.describe(version(["gnome-kiosk", "--version"]))

    @classmethod
    def owner(cls):
        """Whether GNOME Shell's bus name has an owner, as gdbus prints it."""
        return subprocess.run(PLACE.command(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
             "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
             "org.gnome.Shell"]), env={k: PLACE.inside(v) for k, v in cls.env.items()},
            capture_output=True, stdin=subprocess.DEVNULL, timeout=TIMEOUT).stdout

    @classmethod
    def tearDownClass(cls):
        if hasattr(cls, "kiosk"):
            cls.kiosk.stop()
        cls.system.stop()

    def test_no_window_list_and_no_extension_hint(self):
        self.assertIn(b"true", self.owner())
        status, out, err = self.run_wintitles(self.env)
        self.assertEqual((status, out, err), (
            1, b"", b"wintitles: the Wayland compositor offers no window list, and DISPLAY is "
                    b"not set\n"))


class ExtensionSource(unittest.TestCase):
    """Both forms of the extension parse: the legacy one as a script, the
    ES-module one as a module (node checks syntax without running)."""

    def test_both_forms_parse(self):
        if shutil.which("node") is None:
            raise missing("node is not installed")
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        for form, name in (("legacy", "extension.js"), ("module", "extension.mjs")):
            with self.subTest(form=form):
                copy = os.path.join(folder, name)
                shutil.copy(os.path.join(EXTENSION_DIR, form, "extension.js"), copy)
                checked = subprocess.run(["node", "--check", copy], capture_output=True,
                                         timeout=TIMEOUT)
                self.assertEqual((checked.returncode, checked.stderr), (0, b""))


if __name__ == "__main__":
    run_group(sys.modules[__name__], [PLACE and PLACE.root + EXE], PLACE)
