#!/usr/bin/env python3
"""End-to-end tests of the Linux wintitles on private Xvfb displays.

Usage: x11_test.py GROUP, where GROUP is one of the TestCase classes below.
Each class starts its own display (and, for WindowManager, jwm on it).
"""

import os
import pty
import secrets
import select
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

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from harness import REPORT, TIMEOUT, Fixture, Pipes, listed  # noqa: E402

EXE = os.environ.get("WINTITLES", "")
FIXTURE = os.environ.get("X11_FIXTURE", "")


def start_display():
    """A private Xvfb; returns (process, display name)."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", "640x480x24"],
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


def cut_proxy(listener, server_path, limit):
    """Serves one client, passing at most limit bytes of the server's."""
    client, _ = listener.accept()
    server = socket.socket(socket.AF_UNIX)
    server.connect(server_path)
    passed = 0
    try:
        while passed < limit:
            ready, _, _ = select.select([client, server], [], [], TIMEOUT)
            if not ready:
                break
            if client in ready:
                data = client.recv(65536)
                if not data:
                    break
                server.sendall(data)
            if server in ready:
                data = server.recv(min(65536, limit - passed))
                if not data:
                    break
                client.sendall(data)
                passed += len(data)
    finally:
        client.close()
        server.close()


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


class X11Test(Pipes, unittest.TestCase):
    window_manager = False

    @classmethod
    def setUpClass(cls):
        for tool in ["Xvfb"] + (["jwm", "wmctrl"] if cls.window_manager else []):
            if shutil.which(tool) is None:
                raise unittest.SkipTest(f"{tool} is not installed")
        cls.xvfb, cls.display = start_display()
        cls.env = dict(os.environ, DISPLAY=cls.display)
        cls.wm = None
        if cls.window_manager:
            cls.wm = subprocess.Popen(["jwm"], env=cls.env,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            cls.poll(lambda: subprocess.run(["wmctrl", "-m"], env=cls.env, capture_output=True,
                                            stdin=subprocess.DEVNULL).returncode == 0,
                     "the window manager")

    @classmethod
    def tearDownClass(cls):
        if cls.wm:
            stop(cls.wm)
        stop(cls.xvfb)

    @staticmethod
    def poll(ready, what="the display"):
        deadline = time.monotonic() + TIMEOUT
        while not ready():
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}")
            time.sleep(0.02)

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


class Listing(X11Test):
    def test_titles_byte_exact(self):
        t = self.token
        cut = t + b"a" * (252 - len(t))
        made = [
            ("net", "map", t + b" net only"),
            ("wm", "map", t + b" wm only \xe9"),      # Latin-1 bytes, unchanged
            ("both", "unmap", t + b" net wins, hidden"),
            ("net", "map", cut + "é".encode() + b"tail"),  # é would straddle the cut
            ("net", "map", t + b"x" * 300),
            ("net", "map", t + b" cr\rlf\nboth\r\nend"),
            ("wm", "map", t + b" twin"),
            ("net", "unmap", t + b" twin"),
            ("frame", "map", t + b" framed client"),
            ("net", "map", t + b" nul\0not shown"),
            ("net", "map", b""),
        ]
        expected = [listed(t + b" net only"), listed(t + b" wm only \xe9"),
                    listed(t + b" net wins, hidden"), listed(cut),
                    listed((t + b"x" * 300)[:253]), listed(t + b" cr\rlf\nboth\r\nend"),
                    listed(t + b" twin"), listed(t + b" twin"), listed(t + b" framed client"),
                    listed(t + b" nul")]
        with self.windows(*made):
            status, out, err = self.run_wintitles()
        self.assertEqual((status, err), (0, b""))
        self.assertListed(out, t, expected)
        for unlisted in (b"wrong", b"frame\r\n", b"decoration", b"not shown"):
            self.assertNotIn(unlisted, out)


class Display(X11Test):
    def test_no_display(self):
        env = {k: v for k, v in self.env.items() if k != "DISPLAY"}
        self.assertEqual(self.run_wintitles(env=env),
                         (1, b"", b"wintitles: DISPLAY is not set\n"))

    def test_display_that_cannot_be_opened(self):
        env = dict(self.env, DISPLAY=":4999")
        self.assertEqual(self.run_wintitles(env=env),
                         (1, b"", b"wintitles: cannot open display :4999\n"))

    def test_connection_lost_mid_listing(self):
        # A proxy that passes the first part of the server's replies, then
        # drops the connection while the listing is on its way.
        number = next(n for n in range(900, 1000)
                      if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
        path = f"/tmp/.X11-unix/X{number}"
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(path)
        self.addCleanup(os.unlink, path)
        self.addCleanup(listener.close)
        listener.listen(1)
        server_path = "/tmp/.X11-unix/X" + self.display.lstrip(":")
        thread = threading.Thread(target=cut_proxy, args=(listener, server_path, 200_000))
        thread.start()
        t = self.token
        with self.windows(f"many:3000:{(t + b' many').hex()}"):
            status, out, err = self.run_wintitles(env=dict(self.env, DISPLAY=f":{number}"))
        thread.join(TIMEOUT)
        self.assertEqual((status, err), (1, b"wintitles: lost the connection to the X server\n"))
        # What was listed before the loss is written out, whole lines only.
        lines = out.split(b"\r\n")
        self.assertEqual(lines[-1], b"")
        self.assertGreater(lines.count(t + b" many"), 0)
        self.assertLess(lines.count(t + b" many"), 3000)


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
            while b"L\r\n" not in out or out.count(self.token) < 4:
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

    def test_full_device(self):
        with open("/dev/full", "wb") as full, self.short_and_long():
            status, _, err = self.run_wintitles(stdout=full)
        self.assertEqual(status, 1)
        self.assertReport(err, b"I/O error 112.")

    def test_output_closed(self):
        with self.short_and_long():
            status, _, err = self.run_wintitles(stdout=None, preexec_fn=lambda: os.close(1))
        self.assertEqual(status, 1)
        self.assertReport(err, b"I/O error 105.")

    def test_input_closed_after_the_list(self):
        with self.short_and_long():
            status, out, err = self.run_wintitles(stdin=None, preexec_fn=lambda: os.close(0))
        self.assertEqual(status, 1)
        self.assertEqual(out.count(self.token), 4)
        self.assertReport(err, b"I/O error 104.")

    def test_reader_gone(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        with self.short_and_long():
            status, _, err = self.run_wintitles(stdout=write_end)
        os.close(write_end)
        self.assertEqual(status, 1)
        self.assertReport(err, b"I/O error 232.")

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
                lines = out.split(b"\r\n")
                for s in stable:
                    self.assertEqual(lines.count(s), 1, s)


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
                lines = out.split(b"\r\n")
                for s in stable:
                    self.assertEqual(lines.count(s), 1, (run, s))
                listed_total += len(lines) - 1
        print(f"soak: 200 runs in {time.monotonic() - started:.1f} s, "
              f"{listed_total / 200:.0f} lines a run on average", file=sys.stderr)


class WindowManager(X11Test):
    window_manager = True

    def test_framed_clients_are_listed_once(self):
        t = self.token
        titles = [t + b" managed %d" % i for i in range(5)]
        hidden = t + b" withdrawn"
        with self.windows(*(("net", "map", s) for s in titles), ("net", "unmap", hidden)):
            def managed():
                clients = subprocess.run(["wmctrl", "-l"], env=self.env, capture_output=True,
                                         stdin=subprocess.DEVNULL).stdout
                return all(s in clients for s in titles)
            self.poll(managed, "the window manager to manage the windows")
            status, out, err = self.run_wintitles()
        self.assertEqual((status, err), (0, b""))
        self.assertListed(out, t, [listed(s) for s in titles + [hidden]])


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if not os.path.exists(EXE) or not os.path.exists(FIXTURE):
        print("skipped: wintitles or the fixture is not built")
        sys.exit(77)
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    suite = unittest.defaultTestLoader.loadTestsFromName(sys.argv[1], sys.modules[__name__])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
