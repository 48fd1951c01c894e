#!/usr/bin/env python3
"""End-to-end tests of the Linux wintitles on headless GNOME Shell, with the
GNOME Shell extension that `cmake --install` puts in a scratch prefix. The
extension answers only the installed wintitles, so that is the one run,
as the Plasma tests run it.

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
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from harness import TIMEOUT, listed, missing, run_group  # noqa: E402
from programs import ShellPrograms  # noqa: E402
from compositor import (EXE, PLACE, SessionCompositor, WaylandTest, poll,  # noqa: E402
                        scratch_folder, version, x_display_of)
from scripted_compositor import SILENT, scripted_compositor  # noqa: E402

BUILD = os.environ.get("BUILD_DIR", "")
UUID = os.environ.get("EXTENSION_UUID", "")
EXTENSION_DIR = os.environ.get("EXTENSION_DIR", "")
REFUSAL_ERROR = os.environ.get("REFUSAL_ERROR", "")
GET_TITLES = "io.github.wintitles.Titles.GetTitles"
DEADLINE = 5  # seconds: the run's, DEADLINE_SECONDS
EXTENSION_PATH = "/org/gnome/Shell/Extensions/Wintitles"

START = """\
echo "$DBUS_SESSION_BUS_ADDRESS" > "$XDG_RUNTIME_DIR/bus.new"
mv "$XDG_RUNTIME_DIR/bus.new" "$XDG_RUNTIME_DIR/bus"
{enable}
echo $$ > "$XDG_RUNTIME_DIR/pid"
exec gnome-shell --headless --wayland --virtual-monitor 1280x720 --wayland-display wayland-gnome
"""


def shell_major():
    return int(version(["gnome-shell", "--version"]).split()[-1].split(".")[0])


class Shell(SessionCompositor):
    """A headless GNOME Shell whose extension folders are those of data_dirs;
    the extension is enabled before it starts."""

    def __init__(self, data_dirs, files=None, also_enabled=()):
        names = ", ".join(f"'{uuid}'" for uuid in (UUID, *also_enabled))
        enable = f"gsettings set org.gnome.shell enabled-extensions \"[{names}]\""
        # XWayland displays from :1024, away from the other tests' ones.
        super().__init__(START.format(enable=enable),
                         {"XDG_DATA_DIRS": data_dirs, "RUNNING_UNDER_GDM": "1"}, files)
        try:
            # The shell is up once it answers on the bus.
            poll(lambda: self.gdbus("org.gnome.Shell.Extensions.GetExtensionInfo", UUID)
                 .returncode == 0, "GNOME Shell")
            authority = glob.glob(os.path.join(self.server.runtime, ".mutter-Xwaylandauth.*"))
            if not authority:
                raise AssertionError("the shell made no XWayland authority")
            # The lower of the two (public and private) displays.
            display = x_display_of(self.pid())
            if display is None:
                raise AssertionError("the shell made no XWayland display")
            self.x_env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "DISPLAY": display,
                          "XAUTHORITY": PLACE.inside(authority[0])}
        except BaseException:
            self.stop()
            raise

    def gdbus(self, method, *args, path="/org/gnome/Shell", dest="org.gnome.Shell"):
        return super().gdbus(method, *args, path=path, dest=dest)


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
        cls.program = os.path.join(cls.prefix, "bin", "wintitles") if share else EXE
        cls.shell = Shell((share + ":" if cls.installed and share else "") + "/usr/share",
                          cls.files(extension), cls.also_enabled)
        cls.env = cls.shell.env
        cls.x_env = cls.shell.x_env
        cls.describe(version(["gnome-shell", "--version"]))

    @classmethod
    def tearDownClass(cls):
        cls.shell.stop()
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def run_wintitles(self, env, stdin=subprocess.DEVNULL, exe=None):
        """The installed wintitles, unless exe names another."""
        return super().run_wintitles(env, stdin, exe or self.program)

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


# XDG_CURRENT_DESKTOP unset, and naming GNOME, where the call for the
# titles goes out before the compositor is known.
SESSIONS = (None, "GNOME")


def session(env, desktop):
    """env with XDG_CURRENT_DESKTOP set to desktop, or unset for None."""
    env = {k: v for k, v in env.items() if k != "XDG_CURRENT_DESKTOP"}
    return env if desktop is None else dict(env, XDG_CURRENT_DESKTOP=desktop)


def pad(data, alignment):
    return data + b"\0" * (-len(data) % alignment)


def marshal_message(kind, serial, fields, body=b""):
    """A little-endian D-Bus message: fields maps each header field's code
    to its (signature, value), of the types s, o, g and u."""
    header = b""
    for code, (signature, value) in sorted(fields.items()):
        header = pad(header, 8) + bytes([code, 1]) + signature.encode() + b"\0"
        if signature == "u":
            header += struct.pack("<I", value)
        elif signature == "g":
            header += bytes([len(value)]) + value.encode() + b"\0"
        else:
            header += struct.pack("<I", len(value)) + value.encode() + b"\0"
    start = struct.pack("<cBBBIII", b"l", kind, 1, 1, len(body), serial, len(header))
    return pad(start + header, 8) + body


# The header fields of FakeShell's replies to wintitles, padded to 8.
REPLY_FIELDS = len(marshal_message(2, 2, {5: ("u", 2), 6: ("s", ":1.9"), 7: ("s", ":1.1"),
                                          8: ("g", "as")})) - 16


def unmarshal_fields(header):
    """The header fields of a message as {code: value}."""
    fields, at = {}, 0
    while at < len(header):
        at += -at % 8
        code, length = header[at], header[at + 1]
        signature = header[at + 2:at + 2 + length].decode()
        at += 3 + length
        if signature == "g":
            size = header[at]
            fields[code] = header[at + 1:at + 1 + size].decode()
            at += 2 + size
        else:
            at += -at % 4
            value = struct.unpack_from("<I", header, at)[0]
            at += 4
            if signature == "u":
                fields[code] = value
            else:
                fields[code] = header[at:at + value].decode()
                at += value + 1
    return fields


def string_array(titles):
    """The body of a reply of type (as)."""
    items = [pad(struct.pack("<I", len(title)) + title + b"\0", 4) for title in titles]
    data = b"".join(items)
    if titles:
        data = data[:len(data) - len(items[-1]) + 5 + len(titles[-1])]
    return struct.pack("<I", len(data)) + data


def empty_titles(count):
    """The body of (as) with count empty strings, without building them one
    by one: each is its length 0, its NUL and padding, all zero bytes."""
    return struct.pack("<I", 8 * count - 3) + bytes(8 * count - 3)


def state_info(state):
    """The body of GetExtensionInfo's reply, (a{sv}), with only "state",
    a double as the shell sends it."""
    entry = pad(struct.pack("<I", 5) + b"state\0" + b"\x01d\0", 8) + struct.pack("<d", state)
    return struct.pack("<I", len(entry)) + b"\0" * 4 + entry


def string_variant(text):
    """The body of (v) holding a string: what Properties.Get returns."""
    return b"\x01s\0\0" + struct.pack("<I", len(text)) + text + b"\0"


class Raw(bytes):
    """A reply that FakeShell sends as it is, its header and all."""


class FakeShell:
    """A session bus of our own, served by one peer that answers as GNOME
    Shell: wintitles' call of GetTitles gets the reply that answer gives,
    as (body, seconds to wait first or None for no reply at all, bytes
    after which to drop the connection or None), or UnknownMethod where
    answer is None; calls maps other methods to the (signature, body) of
    their replies, or (signature, body, seconds to wait first). A call to a
    name of absent gets ServiceUnknown, as the bus says where no one owns
    it. stop makes a bus that goes silent in its handshake: once it has
    taken the connection ("connect"), once it has answered the first line
    of the authentication ("auth"), or once that is done, leaving Hello
    unanswered ("hello")."""

    def __init__(self, answer, calls=None, stop=None, absent=()):
        self.answer = answer
        self.calls = calls or {}
        self.stop = stop
        self.absent = absent
        self.error = None

    @staticmethod
    def hold(connection):
        """Says nothing more, until wintitles goes."""
        try:
            while connection.recv(65536):
                pass
        except OSError:
            pass

    def serve(self, listener):
        try:
            connection, _ = listener.accept()
            with connection:
                self.converse(connection)
        except ConnectionResetError:
            pass  # wintitles went, leaving some of what was sent unread
        except Exception as error:  # reported by the test that waits on it
            self.error = error

    def converse(self, connection):
        if self.stop == "connect":
            return self.hold(connection)
        stream = connection.makefile("rb")
        assert stream.read(1) == b"\0"
        # sd-bus sends its side of the authentication at once.
        answered = 0
        while True:
            if self.stop == "auth" and answered == 1:
                return self.hold(connection)
            answered += 1
            line = stream.readline().strip()
            if line.startswith(b"AUTH") and len(line.split()) == 2:
                connection.sendall(b"DATA\r\n", socket.MSG_NOSIGNAL)
            elif line.startswith(b"AUTH") or line.startswith(b"DATA"):
                connection.sendall(b"OK 0123456789abcdef0123456789abcdef\r\n",
                                   socket.MSG_NOSIGNAL)
            elif line == b"NEGOTIATE_UNIX_FD":
                connection.sendall(b"AGREE_UNIX_FD\r\n", socket.MSG_NOSIGNAL)
            elif line == b"BEGIN":
                break
            else:
                connection.sendall(b"ERROR\r\n", socket.MSG_NOSIGNAL)
        while True:
            start = stream.read(16)
            if len(start) < 16:
                return
            body_length, serial, header_length = struct.unpack_from("<III", start, 4)
            fields = unmarshal_fields(stream.read(header_length))
            stream.read(-header_length % 8)
            stream.read(body_length)
            reply_to = {5: ("u", serial), 6: ("s", ":1.9")}
            if fields.get(3) == "Hello" and self.stop == "hello":
                return self.hold(connection)
            if fields.get(6) in self.absent:
                name = "org.freedesktop.DBus.Error.ServiceUnknown"
                connection.sendall(marshal_message(
                    3, 3, {**reply_to, 4: ("s", name), 7: ("s", "org.freedesktop.DBus"),
                           8: ("g", "s")}, struct.pack("<I", 2) + b"no\0"), socket.MSG_NOSIGNAL)
            elif fields.get(3) == "Hello":
                connection.sendall(marshal_message(
                    2, 1, {**reply_to, 7: ("s", "org.freedesktop.DBus"), 8: ("g", "s")},
                    struct.pack("<I", 4) + b":1.9\0"), socket.MSG_NOSIGNAL)
            elif fields.get(3) in self.calls:
                signature, body, *wait = self.calls[fields[3]]
                time.sleep(wait[0] if wait else 0)
                try:
                    connection.sendall(marshal_message(
                        2, 2, {**reply_to, 7: ("s", ":1.1"), 8: ("g", signature)}, body),
                        socket.MSG_NOSIGNAL)
                except BrokenPipeError:
                    return  # wintitles gave up waiting
            elif fields.get(3) == "GetTitles" and self.answer is not None:
                body, wait, cut = self.answer
                if wait is None:
                    return self.hold(connection)
                time.sleep(wait)
                message = body if isinstance(body, Raw) else marshal_message(
                    2, 2, {**reply_to, 7: ("s", ":1.1"), 8: ("g", "as")}, body)
                try:
                    connection.sendall(message[:cut], socket.MSG_NOSIGNAL)
                except BrokenPipeError:
                    return  # wintitles gave up waiting
                if cut is not None:
                    return
            else:
                name = b"org.freedesktop.DBus.Error.UnknownMethod"
                connection.sendall(marshal_message(
                    3, 3, {**reply_to, 4: ("s", name.decode()), 7: ("s", ":1.1"), 8: ("g", "s")},
                    struct.pack("<I", 2) + b"no\0"), socket.MSG_NOSIGNAL)


class SlowListener:
    """A listener whose accepted connection is handed on only after a wait:
    a compositor slow to answer its first round trip."""

    def __init__(self, listener, seconds):
        self.listener, self.seconds = listener, seconds

    def accept(self):
        accepted = self.listener.accept()
        time.sleep(self.seconds)
        return accepted


ACTIVATOR = "activator@tests.wintitles.github.io"


class Gnome(ShellPrograms, GnomeTest):
    runs_on = ("host-debian12", "debian12", "debian13", "unstable")
    measured = True

    # From GNOME Shell 45 on, the tests' extension that activates a window
    # from inside the shell (activator/extension.js).
    program_user = []  # the shell runs as we do

    def focus_targets(self, t):
        # Before the activator no window can be put on top of a native one
        # from outside (mutter 43 raises an X client among the X clients):
        # there each program is listed once, and the order is not asked.
        if not self.also_enabled:
            return []
        return [f"{t} native gtk4", f"{t} XWayland qt", f"{t} xterm", f"{t} native qt",
                f"{t} XWayland zenity"]

    def focus(self, title):
        self.raise_window(title)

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

    def test_listed_alike_whatever_the_session_names(self):
        # Where it names GNOME the call goes out before the compositor is
        # known; the listing is the same.
        t = self.token
        with self.toplevels(self.env, f"title:{(t + b' native').hex()}"):
            self.settled([listed(t + b" native")])
            plain = self.run_wintitles(self.env)
            for desktop in ("GNOME", "ubuntu:GNOME", "GNOME-Classic:GNOME", "KDE", "GNOMEx"):
                with self.subTest(XDG_CURRENT_DESKTOP=desktop):
                    self.assertEqual(self.run_wintitles(session(self.env, desktop)), plain)
        self.assertEqual((plain[0], plain[2]), (0, b""))
        self.assertIn(listed(t + b" native"), plain[1])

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
            with self.toplevels(self.env, f"title:{(t + b' native').hex()}"):
                # The call made early, where the session names GNOME, meets
                # the same answer.
                for desktop in SESSIONS:
                    with self.subTest(XDG_CURRENT_DESKTOP=desktop):
                        env = session(dict(self.env, **self.x_env), desktop)
                        status, out, err = self.run_wintitles(env)
                        self.assertEqual((status, err), (
                            0, f"wintitles: enable the GNOME Shell extension {UUID} "
                               f"(gnome-extensions enable {UUID}): only X11 windows are "
                               f"listed\n".encode()))
                        self.assertIn(listed(t + b" X11"), out)
                        self.assertNotIn(t + b" native", out)
        finally:
            self.shell.gdbus("org.gnome.Shell.Extensions.EnableExtension", UUID)
            poll(lambda: self.run_wintitles(self.env)[2] == b"", "the extension to answer again")

    def refusal(self):
        return ("GNOME Shell shows its window list only to the installed wintitles, " +
                PLACE.inside(PLACE.root + self.program))

    def test_only_the_installed_wintitles_is_answered(self):
        t = self.token
        self.x_client(t + b" X11")
        self.listing_holds(self.env, [listed(t + b" X11")])
        folder = tempfile.mkdtemp(dir=scratch_folder())
        self.addCleanup(shutil.rmtree, folder)
        copy = os.path.join(folder, "wintitles")
        shutil.copy(PLACE.root + self.program, copy)
        owner = self.shell.gdbus("org.freedesktop.DBus.GetNameOwner", "org.gnome.Shell",
                                 dest="org.freedesktop.DBus", path="/org/freedesktop/DBus")
        unique = owner.stdout.decode().split("'")[1]
        with self.toplevels(self.env, f"title:{(t + b' native').hex()}"):
            self.listing_holds(self.env, [listed(t + b" native")])
            # Another program calling the method, through either name: the
            # refusal is the project's error, whose message is the path.
            for dest in ("org.gnome.Shell", unique):
                with self.subTest(dest=dest):
                    said = self.shell.gdbus(GET_TITLES, dest=dest, path=EXTENSION_PATH)
                    self.assertEqual((said.returncode, said.stdout), (1, b""))
                    self.assertIn(f"{REFUSAL_ERROR}: "
                                  f"{PLACE.inside(PLACE.root + self.program)}\n".encode(),
                                  said.stderr)
            # A copy of wintitles anywhere else, its call made early or not.
            for desktop in SESSIONS:
                with self.subTest(XDG_CURRENT_DESKTOP=desktop):
                    status, out, err = self.run_wintitles(
                        session(dict(self.env, **self.x_env), desktop), exe=PLACE.inside(copy))
                    self.assertEqual((status, err), (
                        0, f"wintitles: {self.refusal()}: only X11 windows are listed\n".encode()))
                    self.assertIn(listed(t + b" X11"), out)
                    self.assertNotIn(t + b" native", out)
            # The shell serves on.
            status, out, err = self.run_wintitles(self.env)
            self.assertEqual((status, err), (0, b""))
            self.assertIn(listed(t + b" native"), out)

    def with_fake_shell(self, body, wait=0, cut=None, calls=None, error_locale=None,
                        desktop=None, stop=None, slow_compositor=None, timeout=TIMEOUT):
        """(status, out, err, peak RSS in KiB) of the installed wintitles on
        the shell's Wayland display, whose session bus is a fake one that
        answers GetTitles with body (UnknownMethod where it is None), and
        the methods of calls, or stops, as FakeShell does; XDG_CURRENT_DESKTOP is
        desktop; its peak memory by GNU time (run_measured), and its time in
        self.seconds. With error_locale, standard error is a terminal of
        that locale. With slow_compositor, the Wayland display is instead
        a scripted one that offers mutter's gtk_shell1 and waits that many
        seconds before it answers the first round trip."""
        fake = FakeShell(None if body is None else (body, wait, cut), calls, stop)
        path, thread = self.serve_socket(fake.serve)
        env = session(dict(self.env, DBUS_SESSION_BUS_ADDRESS=f"unix:path={path}"), desktop)
        if slow_compositor is not None:
            display, _ = self.serve_socket(
                lambda listener: scripted_compositor(SlowListener(listener, slow_compositor), [],
                                                     lambda *_: SILENT, [(1, "gtk_shell1", 1)]))
            env["WAYLAND_DISPLAY"] = display
        status, out, err, self.seconds, peak = self.run_measured(env, error_locale, self.program,
                                                                 timeout)
        thread.join(TIMEOUT)
        self.assertIsNone(fake.error)
        return status, out, err, peak

    def test_reply_read_within_bounds(self):
        # (what, the reply, lines, last message, the peak RSS at most, KiB).
        # A reply within 16 MiB is held whole by sd-bus: beside it, what is
        # kept stays at the listing of 65536 windows' titles, however long.
        # One past it is refused before sd-bus holds it.
        too_big = b"wintitles: GNOME Shell sent more than 16 MiB of titles: the rest are not listed\n"
        cases = [
            ("more titles than are kept", empty_titles(1_000_000), [], 1,
             b"wintitles: GNOME Shell sent more than 65536 titles: the rest are not listed\n",
             (8 + 16) * 1024),
            ("one title of 16 MB", string_array([b"b" * 16_000_000, b"after"]),
             [b"b" * 253, b"after"], 0, b"", (16 + 16) * 1024),
            ("a reply of 120 MiB", empty_titles(15 * 2**20), [], 1, too_big, 16 * 1024),
            ("titles past 16 MiB in all", string_array([b"a" * 5000] * 5000), [], 1, too_big,
             16 * 1024),
            ("one title of 60 MB", string_array([b"b" * 60_000_000, b"after"]), [], 1, too_big,
             16 * 1024),
            # Its body and header fields (as FakeShell sends them) at the
            # bound, and a byte past it: a string's length, NUL and the
            # array's length are 9 bytes.
            ("a reply of 16 MiB", string_array([b"c" * (2**24 - REPLY_FIELDS - 9)]),
             [b"c" * 253], 0, b"", (16 + 16) * 1024),
            ("a reply a byte past 16 MiB", string_array([b"c" * (2**24 - REPLY_FIELDS - 8)]), [],
             1, too_big, 16 * 1024),
            # Headers alone, which are all that is read of them.
            ("a big-endian reply of 120 MiB",
             Raw(b"B\2\1\1" + struct.pack(">III", 120 << 20, 2, 48)), [], 1, too_big, 16 * 1024),
            ("header fields of 4 GiB", Raw(b"l\2\1\1" + struct.pack("<III", 0, 2, 2**32 - 1)),
             [], 1, too_big, 16 * 1024),
            ("a message too short to be one", Raw(b"l\2\1\1" + struct.pack("<III", 0, 2, 0)), [],
             1, b"wintitles: GNOME Shell sent no list of titles\n", 16 * 1024),
        ]
        for what, body, lines, code, message, most in cases:
            with self.subTest(what):
                status, out, err, peak = self.with_fake_shell(body)
                self.assertEqual((status, err), (code, message))
                self.assertEqual(out, b"".join(listed(line) for line in lines))
                # A sanitizer's shadow memory and quarantine are no listing's.
                if "ASAN_OPTIONS" not in os.environ:
                    self.assertLess(peak, most)

    def test_extension_state_and_release_as_a_peer_sends_them(self):
        """What the shell says of the extension reaches the hint only as a
        state it knows and a release printable and cut; a state that is no
        whole number in range (NaN, a huge one, a fraction) is none known."""
        extension = f"the GNOME Shell extension {UUID}"
        silent = f"{extension} is on but does not answer: log out and in once"
        hostile = "43\x1b]0;owned\x07 \u009b2J".encode() + b"9" * 300
        shown = "43?]0;owned? ??2J" + "9" * 47  # its first 64 bytes
        cases = [
            (4.0, hostile, f"{extension} is made for other releases than GNOME Shell {shown}: "
                           "install the wintitles package made for this release"),
            (2.0, b"43.9", f"enable {extension} (gnome-extensions enable {UUID})"),
            (4.5, b"43.9", silent),
            (float("nan"), b"43.9", silent),
            (float("inf"), b"43.9", silent),
            (-1e300, b"43.9", silent),
            (2.0 ** 32 + 4, b"43.9", silent),
        ]
        for state, release, hint in cases:
            with self.subTest(state=state):
                calls = {"GetExtensionInfo": ("a{sv}", state_info(state)),
                         "Get": ("v", string_variant(release))}
                status, out, err, _ = self.with_fake_shell(None, calls=calls)
                self.assertEqual((status, out, err),
                                 (1, b"", f"wintitles: {hint}, and DISPLAY is not set\n".encode()))
        # At a terminal that is not UTF-8 the release is ASCII: the second
        # byte of the UTF-8 of "Û" is CSI there.
        calls = {"GetExtensionInfo": ("a{sv}", state_info(4.0)),
                 "Get": ("v", string_variant("43 Û2J".encode()))}
        for locale, shown in (("C", "43 ??2J"), ("C.UTF-8", "43 Û2J")):
            with self.subTest(locale=locale):
                status, out, err, _ = self.with_fake_shell(None, calls=calls, error_locale=locale)
                self.assertEqual((status, out), (1, b""))
                self.assertIn(f"GNOME Shell {shown}: install".encode(), err)

    def test_no_session_bus(self):
        # sd-bus takes DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus,
        # which here is the file the session wrote its address into.
        message = (b"wintitles: cannot open the session bus, which GNOME Shell's window list "
                   b"comes over (set DBUS_SESSION_BUS_ADDRESS): only X11 windows are listed\n")
        base = dict(self.env, **self.x_env)
        for what, env in (("none there", dict(base, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent")),
                          ("unset", {k: v for k, v in base.items()
                                     if k != "DBUS_SESSION_BUS_ADDRESS"})):
            with self.subTest(what):
                status, out, err = self.run_wintitles(env)
                self.assertEqual((status, err), (0, message))

    def test_shell_late_or_gone(self):
        titles = string_array([b"t %d" % n for n in range(200)])
        for what, wait, cut, message in (
                ("late", 7, None, b"wintitles: GNOME Shell did not answer within 5 seconds\n"),
                ("gone mid-reply", 0, 600, b"wintitles: lost the connection to GNOME Shell\n")):
            # The call made early, where the session names GNOME, is awaited
            # alike.
            for desktop in SESSIONS:
                with self.subTest(what, XDG_CURRENT_DESKTOP=desktop):
                    status, out, err, _ = self.with_fake_shell(titles, wait, cut, desktop=desktop)
                    self.assertEqual((status, out, err), (1, b"", message))

    def test_one_deadline_for_the_bus_and_every_call(self):
        """The run's one deadline, 5 seconds from its start, covers the
        compositor and GNOME in a row, each call to the shell, and the
        session bus's handshake: past it nothing is listed, and the message
        names who did not answer."""
        late_shell = b"wintitles: GNOME Shell did not answer within 5 seconds\n"
        late_bus = b"wintitles: the session bus did not answer within 5 seconds\n"
        titles = string_array([b"t %d" % n for n in range(200)])
        # GetTitles refused at once; the extension's state (out of date),
        # then the shell's release, each 4.8 seconds late.
        chained = {"GetExtensionInfo": ("a{sv}", state_info(4.0), 4.8),
                   "Get": ("v", string_variant(b"43.9"), 4.8)}
        # (what, with_fake_shell's arguments, the message)
        cases = [
            ("calls late one after another", dict(body=None, calls=chained), late_shell),
            ("a compositor slow to answer, then GNOME silent",
             dict(body=titles, wait=None, slow_compositor=4.8), late_shell),
            ("a bus that takes the connection and says nothing",
             dict(body=titles, stop="connect"), late_bus),
            ("a bus that stops mid-authentication", dict(body=titles, stop="auth"), late_bus),
            ("a bus that never answers Hello", dict(body=titles, stop="hello"), late_bus),
        ]
        for what, arguments, message in cases:
            for desktop in SESSIONS:
                with self.subTest(what, XDG_CURRENT_DESKTOP=desktop):
                    status, out, err, peak = self.with_fake_shell(
                        desktop=desktop, timeout=DEADLINE + 10, **arguments)
                    self.assertEqual((status, out, err), (1, b"", message))
                    self.assertGreaterEqual(self.seconds, DEADLINE)
                    self.assertLess(self.seconds, DEADLINE + 1)
                    if "ASAN_OPTIONS" not in os.environ:
                        self.assertLess(peak, 64 * 1024)


class NotInstalled(GnomeTest):
    """A shell that found no extension: it was installed after the shell
    started, or not at all."""
    runs_on = ("host-debian12",)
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
    runs_on = ("host-debian12", "debian12", "debian13", "unstable")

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
    runs_on = ("unstable",)
    tools = ["gnome-kiosk", "dbus-run-session", "dbus-daemon", "gdbus"]

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.kiosk = SessionCompositor(KIOSK_START)
        cls.env = cls.kiosk.env
        try:
            poll(lambda: b"true" in cls.owner(), "GNOME Kiosk on the session bus")
        except BaseException:
            cls.tearDownClass()
            raise
        cls.describe(version(["gnome-kiosk", "--version"]))

    @classmethod
    def owner(cls):
        """Whether GNOME Shell's bus name has an owner, as gdbus prints it."""
        return cls.kiosk.gdbus("org.freedesktop.DBus.NameHasOwner", "org.gnome.Shell",
                               path="/org/freedesktop/DBus", dest="org.freedesktop.DBus").stdout

    @classmethod
    def tearDownClass(cls):
        cls.kiosk.stop()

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
