#!/usr/bin/env python3
"""End-to-end tests of the Linux wintitles on private Xvfb displays.

Usage: x11_test.py GROUP, where GROUP is one of the TestCase classes below.
Each class starts its own display; managers_test.py has the cases under
real window managers.
"""

import collections
import contextlib
import os
import pty
import resource
import secrets
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import tty
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from harness import (REPORT, TIMEOUT, Fixture, Pipes, cut_proxy, deep_copy,  # noqa: E402
                     in_shared_network, lines_of, listed, missing, require_gnu_time,
                     run_group, run_peak)
import harness  # noqa: E402

EXE = os.environ.get("WINTITLES", "")
FIXTURE = os.environ.get("X11_FIXTURE", "")
# The run's deadline and the bound on what is kept, as CMakeLists.txt sets them.
DEADLINE = 5
MOST = 65536
LATE = b"wintitles: the X server did not answer within 5 seconds\n"
TOO_MANY = (b"wintitles: the X server has more than 65536 windows to list or search: "
            b"the rest are not listed\n")


def start_display(place=list):
    """A private Xvfb, run through place (a tree's command); returns
    (process, display name)."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        place(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
               "640x480x24"]),
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            byte = pipe.read(1)
            if not byte:
                process.kill()
                raise RuntimeError("Xvfb did not start")
            number += byte
    return process, ":" + number.decode().strip()


def stop(process):
    process.terminate()
    try:
        process.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def wait_until_reading_input(pid):
    """Polls until the process blocks in read() on descriptor 0."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        with open(f"/proc/{pid}/syscall") as f:
            fields = f.read().split()
        if fields[:2] == ["0", "0x0"]:
            return
        time.sleep(0.01)
    raise AssertionError("wintitles never waited for input")


def mapped_while_waiting(command, env):
    """The files that a wintitles run has mapped once it waits for its
    closing line, as /proc/PID/maps gives them."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(command, stdin=read_end, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=env)
    os.close(read_end)
    try:
        wait_until_reading_input(process.pid)
        with open(f"/proc/{process.pid}/maps", "rb") as f:
            return {line.split()[-1] for line in f if line.count(b"/")}
    finally:
        os.close(write_end)
        process.wait(timeout=TIMEOUT)


def wait_for_poll(pid):
    """Polls until the process waits in poll() (system call 7)."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        with open(f"/proc/{pid}/syscall") as f:
            if f.read().split()[:1] == ["7"]:
                return
        time.sleep(0.01)
    raise AssertionError("wintitles never waited in poll")


class X11Test(Pipes, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if shutil.which("Xvfb") is None:
            raise missing("Xvfb is not installed")
        cls.xvfb, cls.display = start_display()
        cls.env = dict(os.environ, DISPLAY=cls.display)
        # X11 alone: a Wayland session around the tests must not be chosen.
        cls.env.pop("WAYLAND_DISPLAY", None)

    @classmethod
    def tearDownClass(cls):
        stop(cls.xvfb)

    def display_socket(self):
        """A free display number and a listening socket of its own for it,
        gone at the test's end."""
        number = next(n for n in range(900, 1000)
                      if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
        path = f"/tmp/.X11-unix/X{number}"
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(path)
        self.addCleanup(os.unlink, path)
        self.addCleanup(listener.close)
        listener.listen(1)
        return number, listener

    @staticmethod
    def poll(ready, what="the display", again=None):
        harness.poll(ready, what, again, step=0.02)

    def setUp(self):
        self.token = b"xt" + secrets.token_hex(4).encode()

    def windows(self, *windows):
        args = []
        for window in windows:
            if isinstance(window, str):
                args.append(window)
            else:
                kind, state, title = window
                args.append(f"{kind}:{state}:{title.hex()}")
        return Fixture([FIXTURE, *args], env=self.env)

    def run_wintitles(self, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, env=None,
                      preexec_fn=None):
        process = subprocess.Popen([EXE], stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                                   env=env or self.env, preexec_fn=preexec_fn)
        out, err = process.communicate(timeout=TIMEOUT)
        return process.returncode, out or b"", err

    def assertReport(self, err, message):
        match = REPORT.match(err)
        self.assertIsNotNone(match, err)
        self.assertEqual(match.group(1), b"wintitles")
        self.assertEqual(match.group(3), message)

def segment(charset, text):
    """A compound text extended segment of the named charset."""
    size = len(charset) + 1 + len(text)
    return b"\x1b%/1" + bytes([0x80 + size // 128, 0x80 + size % 128]) + charset + b"\x02" + text


class Listing(X11Test):
    def test_titles_byte_exact(self):
        t = self.token
        cut = t + b"a" * (252 - len(t))
        made = [
            ("net", "map", t + b" net only"),
            ("wm", "map", t + b" wm only \xe9"),      # Latin-1, written as UTF-8
            ("both", "unmap", t + b" net wins, hidden"),
            ("net", "map", cut + "é".encode() + b"tail"),  # é would straddle the cut
            ("net", "map", t + b"x" * 300),
            ("wm", "map", t + b" twin"),
            ("net", "unmap", t + b" twin"),
            ("frame", "map", t + b" framed client"),
            ("net", "map", t + b" nul\0not shown"),
            ("net", "map", b""),
        ]
        expected = [listed(t + b" net only"), listed(t + " wm only é".encode()),
                    listed(t + b" net wins, hidden"), listed(cut),
                    listed((t + b"x" * 300)[:253]), listed(t + b" twin"), listed(t + b" twin"),
                    listed(t + b" framed client"), listed(t + b" nul")]
        with self.windows(*made):
            status, out, err = self.run_wintitles()
        self.assertEqual((status, err), (0, b""))
        self.assertListed(out, t, expected)
        for unlisted in (b"wrong", b"frame\n", b"decoration", b"not shown"):
            self.assertNotIn(unlisted, out)

    def test_titles_become_utf8(self):
        t = self.token
        esc = b"\x1b"
        cases = [
            ("latin1", t + b" caf\xe9 \xa9", t + " café ©".encode()),
            ("ct", t + b" " + esc + b"-L\xbf\xe0\xd8\xd2\xd5\xe2 " + esc + b"-Acaf\xe9",
             t + " Привет café".encode()),
            ("ct", t + b" utf8 " + esc + b"%G\xe2\x82\xac" + esc + b"%@ end",
             t + " utf8 € end".encode()),
            ("ct", t + b" unknown " + esc + b"$)Z\xc1\xc1 ok",
             t + " unknown \ufffd ok".encode()),
            # A long Latin-1 title is cut as its UTF-8, on a character boundary.
            ("latin1", t + b" " + b"\xe9" * 300,
             t + b" " + "é".encode() * ((253 - len(t) - 1) // 2)),
            ("unset", t + b" from WM_NAME", t + b" from WM_NAME"),
            # Of a type that names no encoding, each byte that starts no
            # UTF-8 character is Latin-1, and only it.
            ("cstring", t + b" \xff na\xc3\xafve " + "é".encode() * 20,
             t + " ÿ naïve ".encode() + "é".encode() * 20),
            # A hostile title with a charset name in each of its segments,
            # listed above an ordinary one: no charset is lost to it.
            ("ct", t + b" hostile" + b"".join(segment(b"made-up-%d" % i, b"x")
                                               for i in range(20)),
             t + " hostile".encode() + "\ufffd".encode() * 20),
            ("ct", t + b" " + esc + b"-L\xbf\xe0\xd8\xd2\xd5\xe2 " +
             segment(b"tcvn-5712", b"\x54\x69\xd5\x6e\x67\x20\x56\x69\xd6\x74"),
             t + " Привет Tiếng Việt".encode()),
        ]
        with self.windows(*((kind, "map", given) for kind, given, _ in cases)):
            status, out, err = self.run_wintitles()
        self.assertEqual((status, err), (0, b""))
        self.assertListed(out, t, [listed(expected) for _, _, expected in cases])
        self.assertNotIn(esc, out)

    def test_every_tab_of_a_frame_in_stacking_order(self):
        t = self.token
        tabs = [t + b" tab %d" % i for i in range(4)]
        # Beside the frame, a window that lists itself, and a client the
        # manager names, which lists itself whatever is inside it.
        with self.windows(f"tabs:map:{'.'.join(tab.hex() for tab in tabs)}",
                          ("net", "map", t + b" alone"), ("named", "map", t + b" named")):
            status, out, err = self.run_wintitles()
        self.assertEqual((status, err), (0, b""))
        # The last made is on top; the windows made after the frame are above it.
        self.assertIn(b"".join(listed(tab) for tab in reversed(tabs)), out)
        self.assertListed(out, t, [listed(tab) for tab in tabs] +
                          [listed(t + b" alone"), listed(t + b" named")])
        self.assertLess(out.index(t + b" named"), out.index(t + b" alone"))
        self.assertLess(out.index(t + b" alone"), out.index(tabs[-1]))
        self.assertNotIn(b"tab bar", out)
        self.assertNotIn(b"inner", out)

    def test_shell_scripts_take_each_title_exactly(self):
        # The ways scripts read a listing: a stray CR would make each of
        # them miss the title or keep it with the CR.
        t = self.token
        editor, older, oldest = t + b" Editor", t + b" older", t + b" oldest"
        scripts = [
            ("head -n 1 compared with =",
             '[ "$("$WT" </dev/null | head -n 1)" = "$TITLE" ] && echo on top', b"on top\n"),
            ("grep -x", '"$WT" </dev/null | grep -x "$TITLE"', editor + b"\n"),
            ("read -r", '"$WT" </dev/null | while IFS= read -r t; do printf "[%s]" "$t"; done',
             b"[%s][%s][%s]" % (editor, older, oldest)),
            ("mapfile", 'mapfile -t titles < <("$WT" </dev/null); printf "[%s]" "${titles[@]}"',
             b"[%s][%s][%s]" % (editor, older, oldest)),
        ]
        # The last made is on top: the window the user works in comes first.
        with self.windows(*(("net", "map", title) for title in (oldest, older, editor))):
            for name, script, expected in scripts:
                with self.subTest(name):
                    done = subprocess.run(["bash", "-c", script], capture_output=True,
                                          timeout=TIMEOUT,
                                          env=dict(self.env, WT=EXE, TITLE=editor.decode()))
                    self.assertEqual((done.returncode, done.stdout, done.stderr),
                                     (0, expected, b""))


class Display(X11Test):
    def test_x11_listing_loads_no_wayland_library(self):
        # libwayland-client is loaded only where a compositor is named.
        files = b" ".join(mapped_while_waiting([EXE], self.env))
        self.assertIn(b"libxcb", files)
        self.assertNotIn(b"libwayland", files)

    def test_no_display(self):
        env = {k: v for k, v in self.env.items() if k != "DISPLAY"}
        self.assertEqual(self.run_wintitles(env=env),
                         (1, b"", b"wintitles: neither WAYLAND_DISPLAY nor DISPLAY is set\n"))

    def test_display_that_cannot_be_opened(self):
        env = dict(self.env, DISPLAY=":4999")
        self.assertEqual(self.run_wintitles(env=env),
                         (1, b"", b"wintitles: cannot open display :4999\n"))

    def test_display_of_another_system_is_not_reached(self):
        # Another system that shares the network namespace the tests were
        # started in (a container with the host's network) has an X server
        # whose abstract socket is there and whose lock file and socket are
        # in its own /tmp: a display that does not exist here, which this
        # group's namespace keeps from reaching it. The server here never
        # answers.
        if harness.SHARED_NETWORK is None:
            self.skipTest("the group has no network namespace of its own (made as root)")
        read_end, write_end = os.pipe()
        pid = os.fork()
        if pid == 0:
            try:
                os.close(read_end)
                in_shared_network()
                listener = socket.socket(socket.AF_UNIX)
                for number in range(4990, 5000):
                    try:
                        listener.bind(f"\0/tmp/.X11-unix/X{number}".encode())
                        break
                    except OSError:
                        continue
                listener.listen(8)
                os.write(write_end, b"%d\n" % number)
                held = []
                while True:
                    held.append(listener.accept()[0])
            finally:
                os._exit(0)
        os.close(write_end)
        self.addCleanup(os.waitpid, pid, 0)
        self.addCleanup(os.kill, pid, signal.SIGKILL)
        with os.fdopen(read_end, "rb") as pipe:
            number = int(pipe.readline())
        self.assertFalse(os.path.exists(f"/tmp/.X11-unix/X{number}"))
        self.assertEqual(self.run_wintitles(env=dict(self.env, DISPLAY=f":{number}")),
                         (1, b"", f"wintitles: cannot open display :{number}\n".encode()))

    def test_long_message_keeps_its_line_end(self):
        env = dict(self.env, DISPLAY=":" + "9" * 600)
        status, out, err = self.run_wintitles(env=env)
        self.assertEqual((status, out), (1, b""))
        self.assertTrue(err.startswith(b"wintitles: cannot open display :999"), err[:80])
        self.assertTrue(err.endswith(b"9\n"), err[-80:])
        self.assertEqual(err.count(b"\n"), 1)

    def cut_display(self, limit):
        """A display served by a proxy that passes the first limit bytes of
        the server's replies, then drops the connection. wintitles sends a
        batch's requests before it takes the batch before it, and libxcb
        hands over no reply once it has seen the loss, so a batch is listed
        only where the cut falls past the replies of the batch after it."""
        number, listener = self.display_socket()
        server_path = "/tmp/.X11-unix/X" + self.display.lstrip(":")
        thread = threading.Thread(target=cut_proxy, args=(listener, server_path, limit))
        thread.start()
        return number, thread

    def test_connection_lost_mid_listing(self):
        number, thread = self.cut_display(400_000)
        t = self.token
        with self.windows(f"many:3000:{(t + b' many').hex()}"):
            status, out, err = self.run_wintitles(env=dict(self.env, DISPLAY=f":{number}"))
        thread.join(TIMEOUT)
        self.assertEqual((status, err), (1, b"wintitles: lost the connection to the X server\n"))
        # What was listed before the loss is written out, whole lines only.
        lines = lines_of(self, out)
        self.assertGreater(lines.count(t + b" many"), 0)
        self.assertLess(lines.count(t + b" many"), 3000)

    def test_connection_lost_message_after_the_last_line(self):
        # Standard output and standard error on one pipe: the message
        # follows the listed lines, and no line is split by it.
        number, thread = self.cut_display(400_000)
        t = self.token
        # A batch of 1,024 equal lines fills whole blocks; the one on top
        # leaves a part of a block behind.
        with self.windows(f"many:3000:{(t + b' many').hex()}", ("net", "map", t + b" top")):
            process = subprocess.Popen([EXE], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT,
                                       env=dict(self.env, DISPLAY=f":{number}"))
            out, _ = process.communicate(timeout=TIMEOUT)
        thread.join(TIMEOUT)
        self.assertEqual(process.returncode, 1)
        message = b"wintitles: lost the connection to the X server\n"
        self.assertTrue(out.endswith(b"\n" + message), out[-200:])
        lines = lines_of(self, out[:-len(message)])
        self.assertEqual(set(lines), {t + b" top", t + b" many"})


class Crowd(X11Test):
    def test_more_top_level_windows_than_16_bits_count(self):
        t = self.token
        with self.windows(("net", "map", t + b" first"),
                          f"unmapped:70000:{(t + b' many').hex()}", ("net", "map", t + b" last")):
            status, out, err = self.run_wintitles()
        # As many as are kept are listed, not the 4,466 that the reply's
        # 16-bit count would give, and the run says the rest are left out.
        self.assertEqual((status, err), (1, TOO_MANY))
        lines = lines_of(self, out)
        # Topmost first: the last made comes first; the first made, past
        # the bound, is left out.
        mine = [line for line in lines if line.startswith(t)]
        self.assertEqual(mine[0], t + b" last")
        self.assertEqual(mine.count(t + b" many"), 65535)
        self.assertNotIn(t + b" first", mine)


def refusal(reason, stated=None):
    """An X server's refusal of a connection, with the reason's length
    stated as given (its true length by default)."""
    padded = reason + b"\0" * (-len(reason) % 4)
    return struct.pack("<BBHHH", 0, len(reason) if stated is None else stated, 11, 0,
                       len(padded) // 4) + padded


# An accepting setup of 40 bytes, the fixed part alone, that claims one
# screen: the screen would start where the setup ends.
SHORT_SETUP = struct.pack("<BBHHHIIIIHHBBBBBBBBI", 1, 0, 11, 0, 8, 1, 0x200000, 0x1FFFFF, 256,
                          0, 65535, 1, 0, 0, 0, 32, 32, 8, 255, 0)


class Hostile(X11Test):
    """A display, or another client of it, that would make a listing wait,
    grow or write through to the terminal: each run ends within the
    deadline and a second, with its message, in at most 64 MiB."""

    @classmethod
    def setUpClass(cls):
        require_gnu_time()
        super().setUpClass()

    def fake_display(self, answer):
        """A display whose server takes the connection and the client's
        setup request, then sends answer (b"": nothing), and keeps the
        connection until the test ends."""
        number, listener = self.display_socket()
        done = threading.Event()

        def serve():
            listener.settimeout(TIMEOUT)
            with contextlib.suppress(OSError), listener.accept()[0] as client:
                client.recv(4096)
                client.sendall(answer)
                done.wait(TIMEOUT)

        thread = threading.Thread(target=serve)
        thread.start()
        self.addCleanup(thread.join, TIMEOUT)
        self.addCleanup(done.set)
        return f":{number}"

    def test_peers(self):
        t = self.token
        # (what, the fake server's answer, or None for the real display, the
        # fixture's windows, the message (None: cannot open display), the
        # lines of this test listed and how often)
        cases = [
            ("a client holding a server grab", None, [("net", "map", t + b" grabbed"), "grab"],
             LATE, None),
            ("a server that never answers the handshake", b"", [], LATE, None),
            ("a refusal with escapes", refusal(b"\x1b]0;owned\x07\x1b[2J\x9b[31m no"), [],
             None, None),
            ("a refusal stating a reason longer than it sent", refusal(b"abcd", 255), [], None,
             None),
            ("a setup claiming a screen that it does not hold", SHORT_SETUP, [],
             b"wintitles: the display has no such screen\n", None),
            ("a frame holding 100,000 clients", None,
             [f"wide:100000:{(t + b' client').hex()}"], TOO_MANY, {t + b" client": MOST}),
            ("100,000 top-level windows, one named active", None,
             [f"unmapped:100000:{(t + b' many').hex()}", ("active", "map", t + b" active")],
             TOO_MANY, {t + b" active": 1, t + b" many": MOST - 1}),
        ]
        for what, answer, windows, message, counts in cases:
            with self.subTest(what):
                env = self.env if answer is None else dict(self.env,
                                                           DISPLAY=self.fake_display(answer))
                if message is None:
                    message = b"wintitles: cannot open display %s\n" % env["DISPLAY"].encode()
                with self.windows(*windows) if windows else contextlib.nullcontext():
                    start = time.monotonic()
                    process, peak = run_peak([EXE], env=env, stdin=subprocess.DEVNULL,
                                             capture_output=True, timeout=TIMEOUT)
                    elapsed = time.monotonic() - start
                self.assertEqual((process.returncode, process.stderr), (1, message))
                self.assertLess(elapsed, DEADLINE + 1)
                if message == LATE:
                    self.assertGreaterEqual(elapsed, DEADLINE)
                # A sanitizer's shadow memory and quarantine are no listing's.
                if "ASAN_OPTIONS" not in os.environ:
                    self.assertLess(peak, 64 * 1024)
                lines = lines_of(self, process.stdout)
                mine = [line for line in lines if line.startswith(t)]
                self.assertEqual(collections.Counter(mine), counts or {})
                if counts and t + b" active" in counts:
                    self.assertEqual(lines[0], t + b" active")


# Twenty charsets that glibc's iconv knows, for titles that cycle through
# them; one title opens at most sixteen.
CHARSETS = [b"koi8-r", b"koi8-u", b"microsoft-cp1251", b"microsoft-cp1255", b"microsoft-cp1256",
            b"armscii-8", b"big5-0", b"iso8859-2", b"iso8859-3", b"iso8859-4", b"iso8859-5",
            b"iso8859-6", b"iso8859-7", b"iso8859-8", b"iso8859-9", b"iso8859-10",
            b"iso8859-13", b"iso8859-14", b"iso8859-15", b"cp1258"]


def cut_line(text):
    """A title's UTF-8 cut as a line keeps it: 253 bytes, on a boundary."""
    return text[:253].decode("utf-8", "ignore").encode()


class Traps(X11Test):
    """What another client may leave on the display to make a listing slow
    or large: each listing ends with every window listed as it would be."""

    def test_root_client_list_longer_than_believed(self):
        t = self.token
        # The manager's list names the "named" window, whose own title it
        # then lists; a list not believed leaves the search to find its
        # inner client. 65,536 entries are believed, one more is not.
        for entries, believed in ((65535, True), (65536, False), (1 << 20, False)):
            with self.subTest(entries=entries + 1):
                with self.windows(f"trap:{entries}:{b'Openbox'.hex()}",
                                  ("named", "map", t + b" named"),
                                  ("frame", "map", t + b" framed")):
                    status, out, err = self.run_wintitles()
                self.assertEqual((status, err), (0, b""))
                self.assertListed(out, t, [listed(t + b" framed")] +
                                  ([listed(t + b" named")] if believed else []))
                self.assertEqual(listed(b"inner") in out, not believed)

    def test_compound_text_cycling_charsets(self):
        t = self.token
        mib = 1 << 20
        # 1 MiB of segments that show nothing, then a tail that lies past
        # what is read of a title: one U+FFFD stands for it.
        empty = b"".join(segment(name, b"") for name in CHARSETS)
        silent = [t + b" silent ", empty, b" tail"]
        # 1 MiB of segments of a letter each: sixteen charsets are opened,
        # and the letters of the four past them are U+FFFD.
        letters = b"".join(segment(name, b"x") for name in CHARSETS)
        loud = [t + b" loud ", letters, b""]
        shown = ("x" * 16 + "\ufffd" * 4).encode() * 20
        with self.windows(*(f"ctrepeat:{mib // len(body)}:{head.hex()}.{body.hex()}.{tail.hex()}"
                            for head, body, tail in (silent, loud))):
            status, out, err = self.run_wintitles()
        self.assertEqual((status, err), (0, b""))
        self.assertListed(out, t, [listed(t + " silent \ufffd".encode()),
                                   listed(cut_line(t + b" loud " + shown))])


class Streams(X11Test):
    def short_and_long(self):
        # Three lines of 22 bytes and one of 255: 321 bytes, two full blocks.
        t = self.token
        return self.windows(("net", "map", t + b" line one"), ("net", "map", t + b" line two"),
                            ("net", "map", t + b" line 333"), ("net", "map", t + b"L" * 300))

    def test_pty_gets_each_line_at_its_end(self):
        master, slave = pty.openpty()
        read_end, write_end = self.reader(close_writer=False)
        with self.short_and_long():
            tty.setraw(slave)
            process = subprocess.Popen([EXE], stdin=read_end, stdout=slave,
                                       stderr=subprocess.PIPE, env=self.env)
            os.close(slave)
            wait_until_reading_input(process.pid)
            out = b""
            while b"L\n" not in out or out.count(self.token) < 4:
                out += os.read(master, 4096)
            os.write(write_end, b"\n")
            self.assertEqual(process.wait(timeout=TIMEOUT), 0)
        os.close(master)
        self.assertEqual(out.count(self.token), 4)

    def test_file_and_pipe_get_128_byte_blocks(self):
        for kind in ("file", "pipe"):
            with self.subTest(kind), self.short_and_long():
                read_end, write_end = self.reader(close_writer=False)
                if kind == "file":
                    sink = tempfile.TemporaryFile()
                    out_fd = sink.fileno()
                else:
                    out_fd, sink_fd = os.pipe()[::-1]
                process = subprocess.Popen([EXE], stdin=read_end, stdout=out_fd,
                                           stderr=subprocess.PIPE, env=self.env)
                wait_until_reading_input(process.pid)

                def written():
                    if kind == "file":
                        return os.pread(out_fd, 1 << 20, 0)
                    return self.remaining(sink_fd)

                before = written()
                total = len(before) - len(before) % 128
                self.assertEqual(len(before) % 128, 0)
                self.assertGreaterEqual(total, 256)
                os.write(write_end, b"\n")
                self.assertEqual(process.wait(timeout=TIMEOUT), 0)
                after = written()
                self.assertGreater(len(after), 0, "the last block comes at the end")
                if kind == "file":
                    sink.close()
                else:
                    os.close(out_fd)
                    os.close(sink_fd)

    def test_failing_stream_ends_the_run_with_its_code(self):
        def full_device(stack):
            return {"stdout": stack.enter_context(open("/dev/full", "wb"))}

        def reader_gone(stack):
            read_end, write_end = os.pipe()
            os.close(read_end)
            stack.callback(os.close, write_end)
            return {"stdout": write_end}

        def file_size_limit(stack):
            return {"stdout": stack.enter_context(tempfile.TemporaryFile()),
                    "preexec_fn": lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (200, 200))}

        cases = [
            # name, the streams, the report's message, whether the list is out first
            ("full device", full_device, b"I/O error 112.", False),
            ("output closed", lambda _: {"stdout": None, "preexec_fn": lambda: os.close(1)},
             b"I/O error 105.", False),
            ("input closed after the list",
             lambda _: {"stdin": None, "preexec_fn": lambda: os.close(0)}, b"I/O error 104.", True),
            ("reader gone", reader_gone, b"I/O error 232.", False),
            ("file size limit", file_size_limit, b"I/O error 223.", False),
        ]
        for name, streams, message, list_out in cases:
            with self.subTest(name), contextlib.ExitStack() as stack:
                with self.short_and_long():
                    status, out, err = self.run_wintitles(**streams(stack))
                self.assertEqual(status, 1)
                if list_out:
                    self.assertEqual(out.count(self.token), 4)
                self.assertReport(err, message)

    def test_non_blocking_input_waits(self):
        # Parents such as Node.js hand over non-blocking descriptors; the
        # closing read must still wait for its line.
        for kind in ("pty", "pipe"):
            with self.subTest(kind), self.short_and_long():
                if kind == "pty":
                    master, slave = pty.openpty()
                    read_end, write_end = slave, master
                else:
                    read_end, write_end = self.reader(close_writer=False)
                os.set_blocking(read_end, False)
                process = subprocess.Popen([EXE], stdin=read_end, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, env=self.env)
                if kind == "pty":
                    os.close(slave)
                wait_for_poll(process.pid)
                self.assertIsNone(process.poll())
                os.write(write_end, b"done\n")
                out, err = process.communicate(timeout=TIMEOUT)
                self.assertEqual((process.returncode, err), (0, b""))
                self.assertEqual(out.count(self.token), 4)
                if kind == "pty":
                    os.close(master)

    def test_non_blocking_output_waits_for_a_late_reader(self):
        t = self.token
        titles = [t + b" %04d " % i + b"w" * 200 for i in range(400)]  # 86 KB: more than a pipe
        read_end, write_end = os.pipe()
        os.set_blocking(write_end, False)
        with self.windows(*(("net", "unmap", title) for title in titles)):
            process = subprocess.Popen([EXE], stdin=subprocess.DEVNULL, stdout=write_end,
                                       stderr=subprocess.PIPE, env=self.env)
            os.close(write_end)
            wait_for_poll(process.pid)
            out = b""
            with os.fdopen(read_end, "rb") as reader:
                while chunk := reader.read(65536):
                    out += chunk
            self.assertEqual(process.wait(timeout=TIMEOUT), 0)
            self.assertEqual(process.stderr.read(), b"")
            process.stderr.close()
        self.assertListed(out, t, [listed(title) for title in titles])

    def test_report_names_a_deeply_placed_executable(self):
        exe = deep_copy(self, EXE, "wintitles-deep")
        with self.short_and_long():
            process = subprocess.Popen([exe], stdout=subprocess.DEVNULL, stdin=None,
                                       stderr=subprocess.PIPE, env=self.env,
                                       preexec_fn=lambda: os.close(0))
            _, err = process.communicate(timeout=TIMEOUT)
        self.assertEqual(process.returncode, 1)
        match = REPORT.match(err)
        self.assertIsNotNone(match, err)
        self.assertEqual(match.group(1), b"wintitles-deep")

    def test_closing_read(self):
        data = b"abc\rdef\n" + b"q" * 1000
        cases = [("empty", b"", True, b""), ("closed pipe", b"", True, b""),
                 ("line with more behind", data, False, data[128:])]
        for name, given, close, left in cases:
            with self.subTest(name):
                read_end, _ = self.reader(given, close_writer=close)
                self.assertEqual(self.run_wintitles(stdin=read_end)[::2], (0, b""))
                self.assertEqual(self.remaining(read_end), left)


class Churn(X11Test):
    def test_listing_while_windows_come_and_go(self):
        t = self.token
        stable = [t + b" stable %d" % i for i in range(20)]
        with self.windows(*(("net", "map", s) for s in stable)), self.windows("churn:200"):
            for _ in range(20):
                status, out, err = self.run_wintitles()
                self.assertEqual((status, err), (0, b""))
                lines = lines_of(self, out)
                for s in stable:
                    self.assertEqual(lines.count(s), 1, s)


class Order(X11Test):
    """Where the root names an active window: it first, then the clients
    that are viewable, then those that are not, then the windows no manager
    keeps, each in stacking order; where it names none, the stacking order."""

    def test_groups(self):
        t = self.token
        tabs = [t + b" tab shown", t + b" tab named", t + b" tab unmapped"]
        # Made bottom first: the last is on top.
        cases = [
            ("no active window", [("client", "map", t + b" shown"),
                                  ("client", "unmap", t + b" unshown"),
                                  ("net", "map", t + b" leader")],
             [b" leader", b" unshown", b" shown"]),
            ("active", [("active", "map", t + b" active"),
                        ("client", "map", t + b" shown 1"),
                        ("net", "unmap", t + b" never shown"),
                        ("client", "unmap", t + b" unshown"),
                        "tabs:map:" + ".".join(tab.hex() for tab in tabs),
                        ("client", "map", t + b" shown 2"),
                        ("net", "map", t + b" leader")],
             [b" active", b" shown 2", b" tab shown", b" shown 1", b" tab unmapped",
              b" tab named", b" unshown", b" leader", b" never shown"]),
            # An active window without a title gives no line; the rest keep
            # their groups.
            ("active window untitled", [("client", "map", t + b" shown"),
                                        ("client", "unmap", t + b" unshown"),
                                        ("net", "map", t + b" leader"),
                                        ("active", "map", b"")],
             [b" shown", b" unshown", b" leader"]),
        ]
        for name, made, expected in cases:
            with self.subTest(name):
                with self.windows(*made):
                    status, out, err = self.run_wintitles()
                self.assertEqual((status, err), (0, b""))
                self.assertEqual([line for line in out.split(b"\n") if line.startswith(t)],
                                 [t + title for title in expected])

    def test_groups_while_windows_come_and_go(self):
        # Every batch is taken before a line is written: windows gone on
        # the way cost no line, and none is listed twice.
        t = self.token
        active = t + b" active"
        clients = [t + b" client %d" % i for i in range(20)]
        with self.windows(("active", "map", active), *(("client", "map", c) for c in clients)), \
                self.windows("churn:200"):
            for _ in range(20):
                status, out, err = self.run_wintitles()
                self.assertEqual((status, err), (0, b""))
                lines = out.split(b"\n")
                self.assertEqual(lines[0], active)
                for title in clients:
                    self.assertEqual(lines.count(title), 1, title)
                churn = [i for i, line in enumerate(lines) if line == b"churn"]
                self.assertLess(max(lines.index(c) for c in clients),
                                min(churn, default=len(lines)))


class Soak(X11Test):
    """200 listings while 1,000 windows come and go; bounded in count, and
    each listing in time."""

    def test_soak(self):
        t = self.token
        stable = [t + b" stable %d" % i for i in range(50)]
        started = time.monotonic()
        listed_total = 0
        with self.windows(*(("net", "map", s) for s in stable)), self.windows("churn:1000"):
            for run in range(200):
                status, out, err = self.run_wintitles()
                self.assertEqual((status, err), (0, b""), f"run {run}")
                lines = lines_of(self, out)
                for s in stable:
                    self.assertEqual(lines.count(s), 1, (run, s))
                listed_total += len(lines)
        print(f"soak: 200 runs in {time.monotonic() - started:.1f} s, "
              f"{listed_total / 200:.0f} lines a run on average", file=sys.stderr)


if __name__ == "__main__":
    run_group(sys.modules[__name__], [EXE, FIXTURE])
