#!/usr/bin/env python3
"""End-to-end tests of the Linux wintitles on Cinnamon on Wayland, whose
shell runs nested on Xvfb in the unstable tree, with the Cinnamon extension
that the package installed there; and on muffin alone, Cinnamon's
compositor, which offers gtk_shell1 as mutter does but is no shell that
lists. Each runs as we are in dbus-run-session, with a private, empty
system bus, and is stopped when its group ends.

Usage: cinnamon_test.py GROUP, where GROUP is one of the TestCase classes
below.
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
from programs import ShellPrograms  # noqa: E402
from compositor import (EXE, PLACE, SessionCompositor, WaylandTest, poll,  # noqa: E402
                        scratch_folder, version, x_display_of)
import gnome_test  # noqa: E402  (its fake shell and replies)

UUID = os.environ.get("EXTENSION_UUID", "")
REFUSAL_ERROR = os.environ.get("REFUSAL_ERROR", "")
EXTENSION_DIR = os.environ.get("CINNAMON_EXTENSION_DIR", "")
GET_TITLES = "io.github.wintitles.Titles.GetTitles"
DEADLINE_SECONDS = 5
EXTENSION_PATH = "/org/Cinnamon/Extensions/Wintitles"
OFF = (f"wintitles: turn on the Cinnamon extension {UUID} (cinnamon-settings extensions): "
       "only X11 windows are listed\n")

# The nested compositor on an Xvfb of its own, whose display -displayfd
# picks; {enable} runs before it starts, with the session bus.
START = """\
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$XDG_RUNTIME_DIR/xvfb" \
    >"$XDG_RUNTIME_DIR/xvfb.log" 2>&1 &
tries=0
until [ -s "$XDG_RUNTIME_DIR/xvfb" ] || [ $tries -ge 200 ]; do
    sleep 0.05; tries=$((tries + 1))
done
export DISPLAY=:$(cat "$XDG_RUNTIME_DIR/xvfb")
echo "$DBUS_SESSION_BUS_ADDRESS" > "$XDG_RUNTIME_DIR/bus.new"
mv "$XDG_RUNTIME_DIR/bus.new" "$XDG_RUNTIME_DIR/bus"
{enable}
echo $$ > "$XDG_RUNTIME_DIR/pid"
exec {compositor} --wayland --nested
"""


class Nested(SessionCompositor):
    """muffin or Cinnamon (compositor) nested on Xvfb, in a session bus of
    its own; with enable, Cinnamon's enabled-extensions are set first."""

    def __init__(self, compositor, enable=""):
        super().__init__(START.format(enable=enable, compositor=compositor))

    def x_env(self):
        """The environment of an X client of the compositor's XWayland, which
        it starts when the first one comes."""
        pid = self.pid()
        found = {}

        def made():
            found["display"] = x_display_of(pid)
            found["authority"] = glob.glob(os.path.join(self.server.runtime,
                                                         ".muffin-Xwaylandauth.*"))
            return found["display"] is not None and found["authority"]
        try:
            poll(made, "XWayland")
        except AssertionError as error:
            raise AssertionError(f"{error}: {self.server.read_log()}")
        display, authority = found["display"], found["authority"]
        return {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "DISPLAY": display,
                "XAUTHORITY": PLACE.inside(authority[0])}

    def gdbus(self, method, *args, path="/org/Cinnamon", dest="org.Cinnamon"):
        return super().gdbus(method, *args, path=path, dest=dest)


def enabled(*uuids):
    return ("gsettings set org.cinnamon enabled-extensions "
            f"\"[{', '.join(repr(uuid) for uuid in uuids)}]\"")


class Cinnamon(ShellPrograms, WaylandTest):
    """Cinnamon 6.6 with the installed extension turned on, as its settings
    turn one on."""
    runs_on = ("unstable",)
    tools = ["cinnamon", "Xvfb", "dbus-run-session", "dbus-daemon", "gsettings", "gdbus",
             "xmessage"]
    program_user = []  # the shell runs as we do

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if not os.path.exists(PLACE.root + f"/usr/share/cinnamon/extensions/{UUID}"):
            raise missing(f"the Cinnamon extension is not installed on {PLACE.name}")
        cls.shell = Nested("cinnamon --sm-disable", enabled(UUID))
        try:
            cls.env = cls.shell.env
            # Up once the extension answers, and refuses gdbus.
            poll(lambda: REFUSAL_ERROR.encode() in cls.shell.gdbus(
                GET_TITLES, path=EXTENSION_PATH).stderr, "Cinnamon's extension")
            cls.x_env = cls.shell.x_env()
        except BaseException:
            cls.shell.stop()
            raise
        cls.describe(version(["cinnamon", "--version"]))

    @classmethod
    def tearDownClass(cls):
        cls.shell.stop()

    def focus(self, title):
        # Inside the shell, as a user's click would: another client's word
        # does not move the focus.
        if isinstance(title, bytes):
            title = title.decode()
        said = self.shell.gdbus(
            "org.Cinnamon.Eval",
            f"global.display.list_windows(0).find(w => w.get_title() === {json.dumps(title)})"
            ".activate(global.get_current_time())")
        self.assertEqual(said.returncode, 0, said.stderr)

    def test_every_window_once_topmost_first(self):
        t = self.token
        self.x_client(t + b" on XWayland")
        self.listing_holds(self.env, [listed(t + b" on XWayland")])
        made = [t + b" native 0", t + b" native 1"]
        minimized = t + b" minimized"
        with self.toplevels(self.env, *(f"title:{m.hex()}" for m in made), "title:",
                            f"minimized:{minimized.hex()}"):
            expected = [listed(title) for title in made + [minimized, t + b" on XWayland"]]
            self.listing_holds(self.env, expected)
            poll(lambda: self.token_lines(self.run_wintitles(self.env)[1])[:1] == [made[0]],
                 "the focused window to be listed first", again=lambda: self.focus(made[0]))
            status, out, err = self.run_wintitles(self.env)
        self.assertEqual((status, err), (0, b""))
        self.assertListed(out, t, expected)

    def test_extension_off_gives_the_hint_and_the_x11_windows(self):
        t = self.token
        self.x_client(t + b" X11")
        self.listing_holds(self.env, [listed(t + b" X11")])
        env = dict(self.env, **self.x_env)
        with self.toplevels(self.env, f"title:{(t + b' native').hex()}"):
            self.listing_holds(self.env, [listed(t + b" native")])
            self.assertEqual(self.shell.command("sh", "-c", enabled()).returncode, 0)
            try:
                poll(lambda: self.run_wintitles(env)[2] == OFF.encode(), "the hint")
                status, out, err = self.run_wintitles(env)
                self.assertEqual((status, err), (0, OFF.encode()))
                self.assertIn(listed(t + b" X11"), out)
                self.assertNotIn(t + b" native", out)
            finally:
                self.shell.command("sh", "-c", enabled(UUID))
                poll(lambda: self.run_wintitles(self.env)[2] == b"",
                     "the extension to answer again")

    def test_only_the_installed_wintitles_is_answered(self):
        t = self.token
        self.x_client(t + b" X11")
        self.listing_holds(self.env, [listed(t + b" X11")])
        folder = tempfile.mkdtemp(dir=scratch_folder())
        self.addCleanup(shutil.rmtree, folder)
        copy = os.path.join(folder, "wintitles")
        shutil.copy(PLACE.root + EXE, copy)
        owner = self.shell.gdbus("org.freedesktop.DBus.GetNameOwner", "org.Cinnamon",
                                 dest="org.freedesktop.DBus", path="/org/freedesktop/DBus")
        unique = owner.stdout.decode().split("'")[1]
        with self.toplevels(self.env, f"title:{(t + b' native').hex()}"):
            self.listing_holds(self.env, [listed(t + b" native")])
            for dest in ("org.Cinnamon", unique):
                with self.subTest(dest=dest):
                    said = self.shell.gdbus(GET_TITLES, dest=dest, path=EXTENSION_PATH)
                    self.assertEqual((said.returncode, said.stdout), (1, b""))
                    self.assertIn(f"{REFUSAL_ERROR}: {EXE}\n".encode(), said.stderr)
            status, out, err = self.run_wintitles(dict(self.env, **self.x_env),
                                                  exe=PLACE.inside(copy))
            self.assertEqual((status, err), (
                0, f"wintitles: Cinnamon shows its window list only to the installed "
                   f"wintitles, {EXE}: only X11 windows are listed\n".encode()))
            self.assertIn(listed(t + b" X11"), out)
            self.assertNotIn(t + b" native", out)
            # The shell serves on.
            status, out, err = self.run_wintitles(self.env)
            self.assertEqual((status, err), (0, b""))
            self.assertIn(listed(t + b" native"), out)


class Muffin(WaylandTest):
    """muffin alone: of mutter's family, with neither GNOME Shell nor
    Cinnamon on its bus. It offers no list, and GNOME is not blamed but in
    a session that names it; a fake Cinnamon on the bus is asked, within
    the bounds and the deadline, and named."""
    runs_on = ("unstable",)
    tools = ["muffin", "Xvfb", "dbus-run-session", "dbus-daemon", "xmessage"]
    measured = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.muffin = Nested("muffin")
        cls.env = cls.muffin.env
        try:
            cls.x_env = cls.muffin.x_env()
        except BaseException:
            cls.muffin.stop()
            raise
        cls.describe(version(["muffin", "--version"]))

    @classmethod
    def tearDownClass(cls):
        cls.muffin.stop()

    def test_no_window_list_and_x11_windows(self):
        cases = [(None, "the Wayland compositor offers no window list"),
                 ("X-Cinnamon", "the Wayland compositor offers no window list"),
                 ("GNOME", "GNOME Shell does not answer on the session bus")]
        for desktop, reason in cases:
            with self.subTest(XDG_CURRENT_DESKTOP=desktop):
                status, out, err = self.run_wintitles(gnome_test.session(self.env, desktop))
                self.assertEqual((status, out, err),
                                 (1, b"", f"wintitles: {reason}, and DISPLAY is not set\n"
                                          .encode()))
        t = self.token
        self.x_client(t + b" X11")
        env = dict(self.env, **self.x_env)
        self.listing_holds(env, [listed(t + b" X11")])
        status, out, err = self.run_wintitles(env)
        self.assertEqual((status, err), (0, b"wintitles: the Wayland compositor offers no "
                                            b"window list: only X11 windows are listed\n"))
        self.assertIn(listed(t + b" X11"), out)

    def with_fake_cinnamon(self, body, wait=0):
        """(status, out, err, peak RSS in KiB) of wintitles on muffin's
        display, whose session bus has no GNOME Shell and a fake Cinnamon
        that answers GetTitles with body, after wait seconds."""
        fake = gnome_test.FakeShell((body, wait, None), absent=("org.gnome.Shell",))
        path, thread = self.serve_socket(fake.serve)
        status, out, err, seconds, peak = self.run_measured(
            dict(self.env, DBUS_SESSION_BUS_ADDRESS=f"unix:path={path}"))
        # Both shells asked within the run's one deadline.
        self.assertLess(seconds, DEADLINE_SECONDS + 1)
        thread.join(TIMEOUT)
        self.assertIsNone(fake.error)
        return status, out, err, peak

    def test_cinnamon_asked_within_bounds_and_named(self):
        cases = [
            ("two titles", gnome_test.string_array([b"one", b"two"]), 0, 0,
             listed(b"one") + listed(b"two"), b""),
            ("a million untitled windows", gnome_test.empty_titles(1_000_000), 0, 1, b"",
             b"wintitles: Cinnamon sent more than 65536 titles: the rest are not listed\n"),
            ("late", gnome_test.string_array([b"late"]), 7, 1, b"",
             b"wintitles: Cinnamon did not answer within 5 seconds\n"),
        ]
        for what, body, wait, code, lines, message in cases:
            with self.subTest(what):
                status, out, err, peak = self.with_fake_cinnamon(body, wait)
                self.assertEqual((status, out, err), (code, lines, message))
                if "ASAN_OPTIONS" not in os.environ:
                    self.assertLess(peak, (64 + 48) * 1024)


class CinnamonSource(unittest.TestCase):
    """The Cinnamon extension parses as the script Cinnamon loads it as
    (node checks syntax without running), strict, as Cinnamon runs it."""

    def test_parses_as_a_strict_script(self):
        if shutil.which("node") is None:
            raise missing("node is not installed")
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        copy = os.path.join(folder, "extension.js")
        with open(os.path.join(EXTENSION_DIR, UUID, "extension.js.in")) as f:
            source = f.read()
        with open(copy, "w") as f:
            f.write("'use strict';" + source)
        checked = subprocess.run(["node", "--check", copy], capture_output=True,
                                 timeout=TIMEOUT)
        self.assertEqual((checked.returncode, checked.stderr), (0, b""))


if __name__ == "__main__":
    run_group(sys.modules[__name__], [PLACE and PLACE.root + EXE], PLACE)
