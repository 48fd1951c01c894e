"""The programs people run, for the tests of the order: a GTK 4 and a Qt
window made by Python scripts, as a user's would be, and the Wayland
tests' mixin that runs them with zenity, an X terminal and foot."""

import os
import subprocess
import time

from compositor import NOBODY, PLACE, poll
from harness import RELEASES, listed, missing

# A GTK 4 and a Qt program (Qt 5, or Qt 6 where the release has only that),
# as a user's scripts would make them, each titled by its first argument.
PROGRAMS = {
    "wintitles-gtk4.py": """import sys
import gi
gi.require_version("Gtk", "4.0")
from gi.repository import Gtk
app = Gtk.Application()
app.connect("activate",
            lambda app: Gtk.ApplicationWindow(application=app, title=sys.argv[1]).present())
app.run(sys.argv[:1])
""",
    "wintitles-qt.py": """import sys
try:
    from PyQt5.QtWidgets import QApplication, QWidget
except ImportError:
    from PyQt6.QtWidgets import QApplication, QWidget
app = QApplication(sys.argv[:1])
window = QWidget()
window.setWindowTitle(sys.argv[1])
window.show()
app.exec()
""",
}
# The titles of the windows that GTK 3 (zenity), GTK 4 and Qt make for a
# program and never show: leader and selection-owner windows.
NEVER_SHOWN = {b"zenity", b"wintitles-gtk4.py", b"wintitles-qt.py",
               b"Qt Selection Owner for wintitles-qt.py"}


class RealPrograms:
    """Mixin: GTK 3 (zenity), GTK 4 and Qt windows, each native and through
    XWayland, an X terminal and, where asked, foot: each listed once, and
    the window focused last first."""

    # The user the programs run as: the compositor's.
    program_user = NOBODY

    def programs_server(self):
        """The compositor, a Compositor."""
        return self.server

    def programs_display(self):
        """The X display of the compositor's XWayland."""
        x_display = os.path.join(self.programs_server().runtime, "x-display")
        poll(lambda: os.path.exists(x_display), "XWayland")
        with open(x_display) as f:
            return f.read().strip()

    # The X terminal, with its title option last: xmessage stands in where
    # xterm cannot run (kylin-wlcom's window manager makes it exit).
    terminal = ["xterm", "-T"]
    # Whether foot, a native terminal, is among the programs.
    foot = False
    # Whether the compositor activates a window asked for: under phosh's
    # lock screen none is active.
    activates = True

    def programs_environment(self):
        """What else the programs need to reach the display."""
        return []

    def focus_targets(self, t):
        """The windows focused in turn, each then listed first."""
        return [f"{t} native gtk4", f"{t} XWayland qt", f"{t} {self.terminal[0]}",
                f"{t} native qt", f"{t} XWayland zenity"]

    def test_real_programs_native_and_through_xwayland(self):
        for tool in ["zenity", "python3", self.terminal[0]] + ["foot"] * self.foot:
            if PLACE.which(tool) is None:
                raise missing(f"{tool} is not installed on {RELEASES[PLACE.name]}")
        server, display = self.programs_server(), self.programs_display()
        scripts = {}
        for name, text in PROGRAMS.items():
            path = os.path.join(server.runtime, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o644)
            scripts[name] = PLACE.inside(path)
        t = self.token.decode()
        # A user's locale, UTF-8: LC_ALL too, for the tests' own LC_ALL=C
        # would outweigh LANG, and under phoc's and labwc 0.8's XWayland an
        # xterm in the C locale closes at once, silently.
        session = ["env", "PATH=/usr/bin:/bin", f"XDG_RUNTIME_DIR={server.inside}",
                   f"HOME={server.inside}",
                   f"WAYLAND_DISPLAY={server.socket()}", f"DISPLAY={display}",
                   "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "NO_AT_BRIDGE=1",
                   *self.programs_environment()]
        backends = {"native": ["GDK_BACKEND=wayland", "QT_QPA_PLATFORM=wayland"],
                    "XWayland": ["GDK_BACKEND=x11", "QT_QPA_PLATFORM=xcb"]}
        commands = {f"{t} {self.terminal[0]}": self.terminal}
        if self.foot:
            # With a command of its own: a user's shell may not run here
            # (nobody's is /usr/sbin/nologin, which a tree may lack).
            commands[f"{t} native foot"] = ["sh", "-c", 'exec foot -T "$0" cat']
        for backend in backends:
            commands[f"{t} {backend} zenity"] = ["zenity", "--info", "--text", t, "--title"]
            commands[f"{t} {backend} gtk4"] = ["python3", scripts["wintitles-gtk4.py"]]
            commands[f"{t} {backend} qt"] = ["python3", scripts["wintitles-qt.py"]]
        processes, started = {}, {}

        def start(title):
            backend = backends.get(title.split()[1], [])
            started[title] = time.monotonic()
            with open(os.path.join(server.runtime, title.split(" ", 1)[1] + ".log"), "ab") as log:
                processes[title] = subprocess.Popen(
                    PLACE.command(self.program_user + session + backend + commands[title] +
                                  [title]),
                    stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        for title in commands:
            start(title)

        def stop_all():
            for process in processes.values():
                process.terminate()
                process.wait()
        self.addCleanup(stop_all)
        titles = [title.encode() for title in commands]

        def all_listed():
            # An X client that came before the compositor's XWayland was
            # ready to take it gives up, and one that XWayland mapped before
            # the compositor's window manager was up may never be managed
            # (labwc 0.8, on a busy machine): either is started again.
            out = self.run_wintitles(self.env)[1]
            for title, process in processes.items():
                if listed(title.encode()) in out:
                    continue
                if process.poll() is None and time.monotonic() - started[title] > 15:
                    process.terminate()
                    process.wait()
                if process.poll() is not None:
                    start(title)
            return all(listed(title) in out for title in titles)
        try:
            poll(all_listed, "the programs to be listed")
        except AssertionError as error:
            out = self.run_wintitles(self.env)[1]
            said = {}
            for title in commands:
                if listed(title.encode()) not in out:
                    with open(os.path.join(server.runtime, title.split(" ", 1)[1] + ".log"),
                              "rb") as log:
                        said[title] = log.read()[-1000:]
            tree = subprocess.run(PLACE.command(self.program_user + session +
                                                ["xwininfo", "-root", "-tree"]),
                                  capture_output=True).stdout.decode(errors="replace")
            raise AssertionError(f"{error}: {out}; what the missing ones said: {said}; "
                                 f"the X windows: {tree[-3000:]}")
        asked = [0.0]

        def first(target):
            # Asked again now and then: a shell may raise a window that
            # came late, a dialog, above the one just focused.
            if time.monotonic() > asked[0] + 0.5:
                self.focus(target)
                asked[0] = time.monotonic()
            return self.token_lines(self.run_wintitles(self.env)[1])[:1] == [target]
        targets = self.focus_targets(t) + [f"{t} native foot"] if self.activates else []
        for target in [target for target in targets if target in commands]:
            asked[0] = 0.0
            try:
                poll(lambda: first(target.encode()), f"{target} to be listed first")
            except AssertionError as error:
                raise AssertionError(f"{error}: {self.run_wintitles(self.env)[1]}")
            status, out, err = self.run_wintitles(self.env)
            self.assertEqual((status, err), (0, b""))
            self.assertEqual(sorted(self.token_lines(out)), sorted(titles))


class ShellPrograms(RealPrograms):
    """The programs on a shell of mutter's family, the class's shell (a
    SessionCompositor), its X clients on the XWayland of x_env."""

    def programs_server(self):
        return self.shell.server

    def programs_display(self):
        return self.x_env["DISPLAY"]

    def programs_environment(self):
        return [f"XAUTHORITY={self.x_env['XAUTHORITY']}"]
