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
    ("net", " sep \u2028 \u2029 \u0085 end".encode(), " sep \u2028 \u2029 \u0085 end".encode(),
     b" sep ??? ??? ?? end"),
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


if __name__ == "__main__":
    run_group(sys.modules[__name__], [EXE, FIXTURE])
