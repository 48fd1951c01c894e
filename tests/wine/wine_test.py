#!/usr/bin/env python3
"""End-to-end tests of wintitles.exe under Wine.

The test command gives each run its own display (DISPLAY), prefix
(WINEPREFIX) and wineserver; without them every test here is skipped.

Usage: wine_test.py GROUP, where GROUP is one of the TestCase classes below.
"""

import contextlib
import os
import resource
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from harness import (TIMEOUT, WINDOWS_LINE_END, Fixture, Pipes, deep_copy,  # noqa: E402
                     list_groups, run_tests, skip_group)
from harness import WINDOWS_REPORT as REPORT  # noqa: E402

EXE = os.environ.get("WINTITLES_EXE", "")
FIXTURES = os.environ.get("FIXTURE_DIR", "")

def missing_setup():
    if not os.environ.get("WINEPREFIX") or not os.environ.get("DISPLAY"):
        return "no private WINEPREFIX and DISPLAY (run the test command)"
    if shutil.which("wine") is None:
        return "wine is not installed"
    if not os.path.exists(EXE):
        return "wintitles.exe is not built"
    return None


def wine(*args, **kwargs):
    kwargs.setdefault("stderr", subprocess.PIPE)
    return subprocess.Popen(["wine", *args], **kwargs)


def no_file_growth():
    resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0))
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)


def run(stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, program=None,
        limit_file_size=False):
    """Runs wintitles.exe to its end; returns (status, stdout, stderr)."""
    process = wine(*(program or [EXE]), stdin=stdin, stdout=stdout,
                   preexec_fn=no_file_growth if limit_file_size else None)
    out, err = process.communicate(timeout=TIMEOUT)
    return process.returncode, out or b"", err


def listed(title):
    """The bytes wintitles writes for one window."""
    return title[:253] + b"\r\n"


def Windows(*windows):
    """Top-level windows of another process, alive inside a with block."""
    return Fixture(["wine", os.path.join(FIXTURES, "windows_fixture.exe"),
                    *(f"{mode}:{title.hex()}" for mode, title in windows)])


class WineTest(Pipes, unittest.TestCase):
    line_end = WINDOWS_LINE_END

    def setUp(self):
        why = missing_setup()
        if why:
            self.skipTest(why)
        self.token = b"wt" + secrets.token_hex(4).encode()

    def assertReport(self, err, message, *or_messages):
        """The report of wintitles.exe, with the message (or one of the
        others given); returns its position."""
        match = REPORT.match(err)
        self.assertIsNotNone(match, err)
        self.assertEqual(match.group(1), b"wintitles.exe")
        self.assertIn(match.group(3), (message, *or_messages))
        return match.group(2)


class Listing(WineTest):
    def titles(self):
        t = self.token
        return [
            ("show", t + b" plain"),
            ("hide", t + b" hidden"),
            ("show", b""),
            ("show", t + b"x" * 300),
            ("hide", t + b"y" * (253 - len(t))),
            ("show", t + b" cr\rlf\nboth\r\nend"),
            ("show", t + b" " + bytes(range(0x80, 0x100))),
            ("show", t + b" twin"),
            ("hide", t + b" twin"),
        ]

    def check(self, out, titles):
        self.assertListed(out, self.token, [listed(t) for _, t in titles if t])

    def test_pipe_lists_other_process_windows_byte_exact(self):
        titles = self.titles()
        with Windows(*titles):
            status, out, err = run()
        self.assertEqual((status, err), (0, b""))
        self.assertTrue(out.endswith(b"\r\n"))
        self.check(out, titles)

    def test_file_gets_the_same_bytes(self):
        titles = self.titles()
        with tempfile.TemporaryFile() as file, Windows(*titles):
            status, _, err = run(stdout=file)
            file.seek(0)
            out = file.read()
        self.assertEqual((status, err), (0, b""))
        self.check(out, titles)


class Output(WineTest):
    def test_full_file(self):
        # A file that may not grow: the first 128-byte block of a long list
        # fails inside the listing; a short list only fails at the end,
        # and that must be reported too.
        offsets = {}
        for name, title in (("block", self.token + b"z" * 300), ("end", self.token)):
            with tempfile.TemporaryFile() as file, Windows(("show", title)):
                if name == "end":
                    self.assertLess(len(run()[1]), 128, "the short list must fit in one block")
                status, _, err = run(stdout=file, limit_file_size=True)
                file.seek(0)
                self.assertEqual(file.read(), b"")
            self.assertEqual(status, 1)
            # Wine's code for a write past the size limit (EFBIG).
            offsets[name] = self.assertReport(err, b"I/O error 31.")
        self.assertNotEqual(offsets["block"], offsets["end"])

    def test_failing_output_ends_the_run_with_its_code(self):
        def full_device(stack):
            return stack.enter_context(open("/dev/full", "wb"))

        def reader_gone(stack):
            read_end, write_end = os.pipe()
            os.close(read_end)
            stack.callback(os.close, write_end)
            return write_end

        cases = [
            # name, the output, the window's title, the messages the report may carry.
            # Wine gives /dev/full the character-device type: every line is
            # written out at its end, so even a short list fails at once.
            ("full device fails at the first line", full_device, self.token, (b"I/O error 112.",)),
            # Windows says ERROR_NO_DATA (232); Wine says ERROR_PIPE_NOT_CONNECTED.
            ("reader gone", reader_gone, self.token + b"z" * 300,
             (b"I/O error 232.", b"I/O error 233.")),
        ]
        for name, output, title, messages in cases:
            with self.subTest(name), contextlib.ExitStack() as stack:
                stdout = output(stack)
                with Windows(("show", title)):
                    status, _, err = run(stdout=stdout)
                self.assertEqual(status, 1)
                self.assertReport(err, *messages)

    def test_report_names_a_deeply_placed_executable(self):
        exe = deep_copy(self, EXE, "deep-wintitles.exe")
        with open("/dev/full", "wb") as full, Windows(("show", self.token)):
            status, _, err = run(stdout=full, program=[exe])
        self.assertEqual(status, 1)
        match = REPORT.match(err)
        self.assertIsNotNone(match, err)
        self.assertEqual(match.group(1), b"deep-wintitles.exe")


class Input(WineTest):
    def test_empty_file_ends_the_wait(self):
        with tempfile.TemporaryFile() as empty:
            self.assertEqual(run(stdin=empty)[::2], (0, b""))

    def test_closed_pipe_ends_the_wait(self):
        read_end, _ = self.reader()
        self.assertEqual(run(stdin=read_end)[::2], (0, b""))

    def test_line_with_cr_ends_at_lf_and_reads_one_block(self):
        data = b"abc\rdef\n" + b"q" * 1000
        read_end, _ = self.reader(data, close_writer=False)
        self.assertEqual(run(stdin=read_end)[::2], (0, b""))
        # One read of 128 bytes; the rest is still in the pipe.
        self.assertEqual(self.remaining(read_end), data[128:])

    def test_cr_alone_does_not_end_the_wait(self):
        read_end, write_end = self.reader(close_writer=False)
        process = wine(EXE, stdin=read_end, stdout=subprocess.PIPE)
        os.write(write_end, b"abc\rdef")
        with self.assertRaises(subprocess.TimeoutExpired):
            process.wait(timeout=1)
        os.write(write_end, b"\ntail")
        out, err = process.communicate(timeout=TIMEOUT)
        self.assertEqual((process.returncode, err), (0, b""))
        self.assertEqual(self.remaining(read_end), b"")


class Launcher(WineTest):
    def launch(self, mode, stdin):
        return run(stdin=stdin, program=[os.path.join(FIXTURES, "launcher.exe"), mode,
                                         "Z:" + os.path.abspath(EXE).replace("/", "\\")])

    def test_null_output_is_105_and_reads_nothing(self):
        read_end, _ = self.reader(b"never read\n", close_writer=False)
        with Windows(("show", self.token)):
            status, out, err = self.launch("null-output", read_end)
        self.assertEqual((status, out), (1, b""))
        self.assertReport(err, b"I/O error 105.")
        self.assertEqual(self.remaining(read_end), b"never read\n")

    def test_null_input_fails_the_read_after_the_list(self):
        # Wine hands a child NULL for an invalid handle too; either way the
        # read fails with the system's code once the list is out.
        with Windows(("show", self.token)):
            status, out, err = self.launch("null-input", subprocess.DEVNULL)
        self.assertEqual(status, 1)
        self.assertIn(listed(self.token), out)
        self.assertReport(err, b"I/O error 6.")


if __name__ == "__main__":
    list_groups(sys.modules[__name__])
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if missing_setup():
        skip_group(missing_setup())
    run_tests(sys.modules[__name__])
