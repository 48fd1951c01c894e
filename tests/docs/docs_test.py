#!/usr/bin/env python3
"""The man page against the code: its DIAGNOSTICS gives every entry of the
tables of messages (src/platform/desktops/messages/messages.def and the OS
layer's src/platform/os/posix/messages.def), word for word and
with its exit status, and no other; it lists every I/O error code the Linux
program can report and every environment variable it reads; what the other
documents quote of a message is the table's.

    python3 tests/docs/docs_test.py Messages|Codes|Environment|Documents

MAN_PAGE is the man page the build made, SOURCE_DIR the checkout, and
DEFINES the string defines the tables' texts use (NAME="value",...), as
the build gives them to src/platform/desktops/messages/.

In DIAGNOSTICS each .TP tag that starts with "wintitles: " is a message,
each number an I/O error code, and each other tag a reason; an italic word
(\\fIname\\fR) is the named part {name}. A message's exit status is the one
that the last paragraph before it names ("exit status 1", "the exit status
stays 0").
"""

import os
import re
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import run_tests  # noqa: E402

SOURCE = Path(os.environ.get("SOURCE_DIR", Path(__file__).resolve().parents[2]))
MAN_PAGE = Path(os.environ.get("MAN_PAGE", SOURCE / "docs" / "wintitles.1.in"))
DEFINES = {name: value.strip('"') for name, value in
           (item.split("=", 1) for item in os.environ.get("DEFINES", "").split(",") if item)}
TABLES = [SOURCE / "src" / "platform" / "desktops" / "messages" / "messages.def",
          SOURCE / "src" / "platform" / "os" / "posix" / "messages.def"]
PREFIX = "wintitles: "
LITERAL = r'"(?:\\.|[^"\\])*"'


def text_of(pieces):
    """The text of adjacent string literals and the build's string defines."""
    text = ""
    for piece in re.findall(LITERAL + r"|\w+", pieces):
        if piece.startswith('"'):
            text += piece[1:-1].encode("latin-1").decode("unicode_escape")
        elif piece in DEFINES:
            text += DEFINES[piece]
        else:
            raise ValueError(f"messages.def: {piece} is no define that the build gives "
                             f"src/platform/desktops/messages/ (its CMakeLists.txt)")
    return text


def table():
    """{id: (exit status, text)} of the messages, {id: text} of the reasons."""
    source = re.sub(r"//[^\n]*", "", "\n".join(t.read_text() for t in TABLES))
    text = rf"((?:\s*(?:{LITERAL}|[A-Z_]+))+)"
    messages = {id: (int(status), text_of(pieces)) for id, status, pieces in
                re.findall(rf"\bMESSAGE\((\w+),\s*([01]),{text},", source)}
    reasons = {id: text_of(pieces) for id, pieces in
               re.findall(rf"\bREASON\((\w+),{text},", source)}
    return messages, reasons


# The man page.

ESCAPE = re.compile(r"\\(f[BIRP]|\(\w\w|.)")
CHARACTERS = {"-": "-", "e": "\\", "&": "", " ": " ", "~": " ", "(dq": '"', "(aq": "'"}


def roff_text(line):
    """A text line or a .B/.I line of the man page as plain text, each
    italic word {word}."""
    font, out, at = "R", [], 0
    if line.startswith("."):
        request, _, rest = line.partition(" ")
        if request not in (".B", ".I"):
            raise ValueError(f"man page: a tag must be text, .B or .I: {line}")
        font = request[1]
        line = " ".join(quoted.replace('""', '"') or word
                        for quoted, word in re.findall(r'"((?:[^"]|"")*)"|(\S+)', rest))
    for match in ESCAPE.finditer(line + r"\fR"):
        plain = line[at:match.start()]
        out.append("{" + plain + "}" if font == "I" and plain else plain)
        at = match.end()
        code = match[1]
        if code.startswith("f"):
            font = {"P": "R"}.get(code[1], code[1])
        elif code in CHARACTERS:
            out.append(CHARACTERS[code])
        else:
            raise ValueError(f"man page: an escape this test does not know: \\{code} in {line}")
    return "".join(out)


def section(name):
    lines = MAN_PAGE.read_text().splitlines()
    start = lines.index(f".SH {name}")
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith(".SH ")),
               len(lines))
    return lines[start + 1:end]


def tagged(lines):
    """(tag, body, status) of each .TP entry: the tag as plain text, the
    body as the lines up to the next paragraph, and the exit status that
    the last paragraph before it names (None where none does)."""
    entries, status, paragraph = [], None, True
    for i, line in enumerate(lines):
        if re.match(r"\.(PP|P|LP|SS)\b", line):
            paragraph = True
        elif line == ".TP" and i + 1 < len(lines):
            paragraph = False
            body = []
            for next_line in lines[i + 2:]:
                if re.match(r"\.(TP|PP|P|LP|SS|SH)\b", next_line):
                    break
                body.append(next_line)
            entries.append((roff_text(lines[i + 1]), " ".join(body), status))
        elif paragraph:
            said = re.findall(r"exit status (?:stays |is )?(\d)", line)
            status = int(said[-1]) if said else status
    return entries


def diagnostics():
    """The man page's messages {text: status}, codes {code: body} and reasons."""
    messages, codes, reasons = {}, {}, []
    for tag, body, status in tagged(section("DIAGNOSTICS")):
        if tag.startswith(PREFIX):
            messages[tag[len(PREFIX):]] = status
        elif tag.isdigit():
            codes[int(tag)] = body
        else:
            reasons.append(tag)
    return messages, codes, reasons


class Check(unittest.TestCase):
    longMessage = False

    def assertNone(self, faults):
        """Fails with one line for each fault."""
        if faults:
            self.fail("\n" + "\n".join(faults))


class Messages(Check):
    """Each message of the table, and each reason, is in the man page's
    DIAGNOSTICS word for word, each message with its exit status, and the
    man page lists no other."""

    @classmethod
    def setUpClass(cls):
        cls.messages, cls.reasons = table()
        cls.man_messages, _, cls.man_reasons = diagnostics()

    def test_there_are_messages_to_check(self):
        # A change in how the table is written must not leave nothing to check.
        self.assertGreater(len(self.messages), 20, "messages.def: the messages were not found")
        self.assertGreater(len(self.reasons), 10, "messages.def: the reasons were not found")
        self.assertEqual(sum(len(re.findall(r"^\s*(?:MESSAGE|REASON)\(", t.read_text(), re.M))
                             for t in TABLES),
                         len(self.messages) + len(self.reasons),
                         "messages.def: an entry this test cannot read")

    def test_every_message_is_in_the_man_page_with_its_status(self):
        wrong = []
        for id, (status, text) in self.messages.items():
            if text not in self.man_messages:
                wrong.append(f"{id}: \"{PREFIX}{text}\" is not in the man page's DIAGNOSTICS")
            elif self.man_messages[text] != status:
                wrong.append(f"{id}: the man page gives \"{PREFIX}{text}\" exit status "
                             f"{self.man_messages[text]}, the table {status}")
        self.assertNone(wrong)

    def test_every_reason_is_in_the_man_page(self):
        self.assertNone([f"{id}: the reason \"{text}\" is not in the man page's DIAGNOSTICS"
                         for id, text in self.reasons.items() if text not in self.man_reasons])

    def test_the_man_page_lists_only_the_tables_messages(self):
        texts = {text for _, text in self.messages.values()}
        reasons = set(self.reasons.values())
        self.assertNone(
            [f"the man page's DIAGNOSTICS lists \"{PREFIX}{text}\", which the table lacks"
             for text in self.man_messages if text not in texts] +
            [f"the man page's DIAGNOSTICS lists the reason \"{text}\", which the table lacks"
             for text in self.man_reasons if text not in reasons])


# A named part of a line, which can hold any text.
ANY = "\0"


def begins(line, quote):
    """Whether a quote is the start of a line (or all of it), the line's
    ANY standing for any text."""
    piece, *rest = line.split(ANY, 1)
    if len(quote) <= len(piece):
        return piece.startswith(quote)
    if not quote.startswith(piece) or not rest:
        return False
    after = quote[len(piece):]
    return any(begins(rest[0], after[n:]) for n in range(1, len(after) + 1))


class Documents(Check):
    """What the README and docs/ quote of a message is the table's: each
    `wintitles: ...` in backquotes is the start of a line the program can
    write (its {reason} any reason of the table, its other parts any text),
    up to a "…" where it has one."""

    def test_quoted_messages_are_the_tables(self):
        messages, reasons = table()
        lines = []
        for _, text in messages.values():
            for reason in reasons.values() if "{reason}" in text else [""]:
                line = PREFIX + text.replace("{reason}", reason)
                lines.append(re.sub(r"\{\w+\}", ANY, line))
        wrong = []
        for path in [SOURCE / "README.md", *sorted((SOURCE / "docs").glob("*.md"))]:
            for quote in re.findall(r"`(wintitles: [^`]*)`", path.read_text()):
                quote = re.sub(r"\s+", " ", quote).split("…")[0]
                if not any(begins(line, quote) for line in lines):
                    wrong.append(f"{path.relative_to(SOURCE)} quotes \"{quote}\", which the "
                                 f"program never writes")
        self.assertNone(wrong)


def read(path):
    return (SOURCE / path).read_text()


class Codes(Check):
    """Every I/O error code the Linux program can report is in the man
    page, with its name where the run-time library has one, and the man
    page lists no other: the codes of WindowsError's table, those the POSIX
    side and the streams set themselves, and the named ones."""

    @classmethod
    def setUpClass(cls):
        cls.codes = {}
        for path, rule in (("src/platform/os/posix/errors.cpp", r"\breturn (\d+);"),
                           ("src/platform/os/posix/kernel32.cpp", r"\bLastError = (\d+);"),
                           ("src/rtl/streams.cpp", r"\bconstexpr DWORD \w+ = (\d+);")):
            for n in re.findall(rule, read(path)):
                cls.codes.setdefault(int(n), path)
        cls.codes.pop(0, None)  # no error
        cls.names = {int(n): name for n, name in
                     re.findall(r'\bcase (\d+): return "([^"]*)";', read("src/rtl/run.cpp"))}
        for code in cls.names:
            cls.codes.setdefault(code, "src/rtl/run.cpp")
        cls.man_codes = diagnostics()[1]

    def test_there_are_codes_to_check(self):
        self.assertGreater(len(self.codes), 15, "the table of codes was not found")
        self.assertGreater(len(self.names), 5, "the named codes were not found")

    def test_every_code_is_in_the_man_page(self):
        self.assertNone([f"{where}: the code {code} is not in the man page's DIAGNOSTICS"
                         for code, where in sorted(self.codes.items())
                         if code not in self.man_codes])

    def test_the_man_page_lists_only_the_codes_codes(self):
        self.assertNone([f"the man page's DIAGNOSTICS lists the code {code}, which the code lacks"
                         for code in sorted(self.man_codes) if code not in self.codes])

    def test_named_codes_give_their_names(self):
        # The report says the name, with a full stop, in place of the number.
        self.assertNone([f"the man page's code {code} does not say \"{name}.\" (src/rtl/run.cpp)"
                         for code, name in sorted(self.names.items())
                         if f'"{name}."' not in roff_text(self.man_codes.get(code, ""))])


class Environment(Check):
    """Every environment variable the Linux program reads by name is in the
    man page's ENVIRONMENT."""

    def test_every_variable_read_is_in_the_man_page(self):
        read_by = {}
        for path in sorted((SOURCE / "src").rglob("*.cpp")):
            if "os/win" not in path.as_posix():
                for name in re.findall(r'\b(?:getenv|SetVariable)\("(\w+)"\)', path.read_text()):
                    read_by.setdefault(name, path.relative_to(SOURCE))
        self.assertGreater(len(read_by), 3, "the variables read were not found")
        listed = {tag for tag, _, _ in tagged(section("ENVIRONMENT"))}
        self.assertNone([f"{where}: {name} is read but not in the man page's ENVIRONMENT"
                         for name, where in sorted(read_by.items()) if name not in listed])


if __name__ == "__main__":
    run_tests(sys.modules[__name__])
