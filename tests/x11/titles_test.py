#!/usr/bin/env python3
"""End-to-end tests of what the Linux wintitles makes of a title for each
output, on a private Xvfb: one window, one line in a pipe and a file, and
at a terminal only what it can show without being driven or reordered.

Usage: titles_test.py GROUP, where GROUP is one of the TestCase classes below.
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from harness import listed, on_terminal, run_group  # noqa: E402
from x11_test import EXE, FIXTURE, X11Test  # noqa: E402

BIDI = "\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069".encode()

# Each title after the test's token: the window's kind, its title, what a
# pipe or a file gets and what a terminal shows. A line end is a space
# where it stands in a pipe, and '?' at a terminal as any control is; each
# byte of a character that must not reach a terminal is one '?'.
CASES = [
    ("net", b" head\nforged", b" head forged", b" head?forged"),
    ("net", b" crlf\r\nforged\r\n", b" crlf  forged  ", b" crlf??forged??"),
    ("net", b" cr\rend\r", b" cr end ", b" cr?end?"),
    ("net", b"\n\r\n", b"   ", b"???"),
    ("wm", b" latin1 caf\xe9\nforged", " latin1 café forged".encode(),
     " latin1 café?forged".encode()),
    ("ct", b" ct \x1b-L\xbf\xe0\nforged", " ct Пр forged".encode(), " ct Пр?forged".encode()),
    ("net", b" rlo \xe2\x80\xaegnp.exe", b" rlo \xe2\x80\xaegnp.exe", b" rlo ???gnp.exe"),
    ("net", b" bidi " + BIDI + b" end", b" bidi " + BIDI + b" end", b" bidi " + b"?" * 27 +
     b" end"),
    # What other readers of lines take for a line end is a space a byte.
    ("net", " sep \u2028 \u2029 \u0085 end".encode(), b" sep" + b" " * 12 + b"end",
     b" sep ??? ??? ?? end"),
    ("net", b" vt\x0bff\x0cfs\x1cgs\x1drs\x1eus\x1f", b" vt ff fs gs rs us\x1f",
     b" vt?ff?fs?gs?rs?us?"),
    # Latin-1 letters whose second UTF-8 byte an 8-bit terminal reads as
    # CSI, OSC and ST.
    ("wm", b" \xdb2J \xdd0;owned \xdc", " Û2J Ý0;owned Ü".encode(), " Û2J Ý0;owned Ü".encode()),
    ("net", b" \x1b]0;owned\x07 \xc2\x9b31m \xff end", b" \x1b]0;owned\x07 \xc2\x9b31m \xff end",
     b" ?]0;owned? ??31m ? end"),
    ("net", " Привет שלום café 😀".encode(), " Привет שלום café 😀".encode(),
     " Привет שלום café 😀".encode()),
    # Its first 256 bytes, which the listing asks for, say nothing: the
    # title is fetched again on its own.
    ("ct", b"\x1b-A" * 90 + b" fetched\nforged", b" fetched forged", b" fetched?forged"),
]


class Lines(X11Test):
    def cut_cases(self):
        """Titles that the buffer cuts just after a line end or a bidi
        control, or in one."""
        t = self.token
        a = b"a" * (252 - len(t))  # with the token, 252 bytes of the 253 kept
        return [
            ("net", a + b"\nx", a + b" ", a + b"?"),
            ("net", a + b"\r\n", a + b" ", a + b"?"),
            ("net", a[2:] + b"\xe2\x80\xaex", a[2:] + b"\xe2\x80\xae", a[2:] + b"???"),
            ("net", a[1:] + b"\xe2\x81\xa9", a[1:], a[1:]),
        ]

    def windows_and_lines(self):
        t = self.token
        cases = [(kind, t + given, t + piped, t + shown) for kind, given, piped, shown in
                 CASES + self.cut_cases()]
        windows = self.windows(*((kind, "map", given) for kind, given, _, _ in cases))
        return windows, [piped for _, _, piped, _ in cases], [shown for _, _, _, shown in cases]

    def assertOneLineEach(self, out, titles):
        # The display holds only the fixture's windows: every line is one.
        self.assertEqual(out.count(b"\r"), 0, out)
        self.assertEqual(out.count(b"\n"), len(titles), out)
        self.assertListed(out, self.token, [listed(title) for title in titles])

    def test_pipe_and_file_get_each_title_on_one_line(self):
        windows, piped, _ = self.windows_and_lines()
        with windows:
            status, out, err = self.run_wintitles()
            self.assertEqual((status, err), (0, b""))
            self.assertOneLineEach(out, piped)
            with tempfile.TemporaryFile() as file:
                status, _, err = self.run_wintitles(stdout=file)
                file.seek(0)
                self.assertEqual((status, err), (0, b""))
                self.assertOneLineEach(file.read(), piped)

    def test_terminal_is_shown_printable_characters_only(self):
        windows, _, shown = self.windows_and_lines()
        with windows:
            status, out, err = on_terminal([EXE], self.env)
        self.assertEqual((status, err), (0, b""))
        self.assertOneLineEach(out, shown)
        self.assertNotIn(b"\x1b", out)

    def test_terminal_of_another_charset_is_shown_ascii(self):
        """Where the locale's character set is not UTF-8, each byte from
        0x80 up is one '?', as is each control: no byte that such a
        terminal reads as a C1 control reaches it."""
        windows, _, shown = self.windows_and_lines()
        ascii = [bytes(b if 0x20 <= b < 0x7F else ord("?") for b in line) for line in shown]
        # LC_ALL, else LC_CTYPE, else LANG, as POSIX reads them.
        locales = [
            ({"LC_ALL": "C"}, False),
            ({"LC_ALL": "", "LC_CTYPE": "", "LANG": "en_US.ISO-8859-1"}, False),
            ({"LC_ALL": "", "LC_CTYPE": "POSIX", "LANG": "C.UTF-8"}, False),
            ({"LC_ALL": "", "LC_CTYPE": "", "LANG": ""}, False),
            ({"LC_ALL": "", "LC_CTYPE": "en_US.utf8", "LANG": "C"}, True),
            ({"LC_ALL": "de_DE.UTF-8@euro", "LANG": "C"}, True),
        ]
        with windows:
            for variables, utf8 in locales:
                with self.subTest(**variables):
                    status, out, err = on_terminal([EXE], dict(self.env, **variables), None)
                    self.assertEqual((status, err), (0, b""))
                    self.assertOneLineEach(out, shown if utf8 else ascii)
                    if not utf8:
                        self.assertFalse(any(b >= 0x80 for b in out), out)

    def test_splitlines_reads_one_line_a_window(self):
        windows, piped, _ = self.windows_and_lines()
        with windows:
            status, out, err = self.run_wintitles()
        self.assertEqual((status, err), (0, b""))
        lines = out.decode("utf-8", "surrogateescape").splitlines()
        self.assertEqual(len(lines), len(piped), lines)
        self.assertEqual(sorted(lines), sorted(line.decode("utf-8", "surrogateescape")
                                               for line in piped))


if __name__ == "__main__":
    run_group(sys.modules[__name__], [EXE, FIXTURE])
