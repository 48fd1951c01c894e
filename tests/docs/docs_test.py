#!/usr/bin/env python3
"""The man page against the code: every message the Linux program can
print, every I/O error code it can report and every environment variable
it reads is in the man page, and the man page lists no message or code that
the code lacks; what the other documents quote of a message is the code's.

    python3 tests/docs/docs_test.py Messages|Codes|Environment|Documents

MAN_PAGE is the man page the build made, SOURCE_DIR the checkout, and
DEFINES the string defines the build gives the compiler (NAME=value,...).

How the messages are found in src/ (the Linux program: all but
src/platform/os/win/):
- A message is a call of Fatal or Warn, which write "wintitles: " and their
  arguments. An argument of string literals (adjacent ones, and string
  macros, the build's defines included, joined) is text; any other
  argument is a variable part, "*".
- The texts a variable part can hold are reasons, listed apart: for a name,
  what the same file assigns to it; for a call of a function of the same
  file, what it returns; for a parameter of a function of the same file,
  what the file passes for it; each branch of ?: on its own. Each
  assignment of a name starts a text, and each += after it adds to it (a
  piece that is no literal as "*"). What comes from elsewhere (getenv, a
  function of another file) stays "*". Where the whole message is one
  such name, each of its texts is a message, not a reason. A name that the
  file neither assigns nor passes in fails the test: its text cannot be
  told.
- In the man page's DIAGNOSTICS, each .TP tag that starts with
  "wintitles: " is a message, each number an I/O error code, and each
  other tag a reason. Italic text (\\fI...\\fR) is a variable part, "*".
- A "*" of the code stands for any text, a man page's "*" included: an
  entry of the man page is in the code where a text of the code matches it
  whole, and a text of the code is documented where it matches an entry.

A message that the README or docs/ quote (`wintitles: ...` in backquotes)
must be the start of a line the code can write, its reasons in place, up
to a "…" where the quote has one.

The codes are WindowsError's table (src/platform/os/posix/errors.cpp), the
codes the POSIX side and the streams set themselves, and the run-time
library's table of named codes, whose names the man page gives too.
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
DEFINES = dict(item.split("=", 1) for item in os.environ.get("DEFINES", "").split(",") if item)
PREFIX = "wintitles: "
# A variable part, in the texts of both sides.
ANY = "\0"

TOKEN = re.compile(r"""
    (?P<space>\s+) | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<directive>^[ \t]*\#(?:\\\n|[^\n])*)
  | (?P<str>"(?:\\.|[^"\\\n])*") | (?P<char>'(?:\\.|[^'\\\n])+')
  | (?P<id>[A-Za-z_]\w*) | (?P<num>\d\w*)
  | (?P<op>::|->|==|!=|<=|>=|&&|\|\||\+=|-=|\+\+|--|<<|>>|.)
""", re.VERBOSE | re.DOTALL | re.MULTILINE)


class Token(str):
    """A token's text (a literal's with its quotes), its kind and its line."""

    def __new__(cls, text, kind, line):
        token = super().__new__(cls, text)
        token.kind, token.line = kind, line
        return token


def opens(token):
    return token.kind == "op" and token in "([{"


def closes(token):
    return token.kind == "op" and token in ")]}"


def unescape(literal):
    return literal[1:-1].encode("latin-1").decode("unicode_escape")


class Source:
    """One file of src/, as tokens, with its string macros."""

    def __init__(self, path):
        self.path = path
        self.name = str(path.relative_to(SOURCE))
        text = path.read_text()
        self.tokens = []
        self.macros = {}
        for match in TOKEN.finditer(text):
            kind, value = match.lastgroup, match.group()
            line = text.count("\n", 0, match.start()) + 1
            if kind == "directive":
                define = re.match(r"\s*#\s*define\s+(\w+)\s+(.*)",
                                  value.replace("\\\n", " "), re.DOTALL)
                if define:
                    self.macros[define[1]] = [
                        Token(m.group(), m.lastgroup, line) for m in TOKEN.finditer(define[2])
                        if m.lastgroup not in ("space", "comment")]
            elif kind not in ("space", "comment"):
                self.tokens.append(Token(value, kind, line))

    def where(self, token):
        return f"{self.name}:{token.line}"

    def closing(self, at):
        """The index of the bracket that closes the one at tokens[at]."""
        depth = 0
        for i in range(at, len(self.tokens)):
            depth += opens(self.tokens[i])
            depth -= closes(self.tokens[i])
            if depth == 0:
                return i
        raise ValueError(f"{self.where(self.tokens[at])}: no closing bracket")

    def statement_end(self, at):
        """The index of the ';' that ends the statement from tokens[at]."""
        depth = 0
        for i in range(at, len(self.tokens)):
            if self.tokens[i] == ";" and depth == 0:
                return i
            depth += opens(self.tokens[i])
            depth -= closes(self.tokens[i])
        raise ValueError(f"{self.where(self.tokens[at])}: no end of statement")

    def literal(self, tokens):
        """The text of string literals and string macros, else None."""
        if not tokens or tokens[0].kind != "str" and tokens[0] not in self.macros and \
                tokens[0] not in DEFINES:
            return None
        text = ""
        for token in tokens:
            if token.kind == "str":
                text += unescape(token)
            elif token in DEFINES:
                text += DEFINES[token]
            elif token in self.macros:
                inner = self.literal(self.macros[token])
                if inner is None:
                    return None
                text += inner
            elif token.kind == "id" and all(t.kind in ("str", "id") for t in tokens):
                raise ValueError(f"{self.where(token)}: {token} in a text is no string macro "
                                 f"this test knows (give it to DEFINES in "
                                 f"tests/docs/CMakeLists.txt)")
            else:
                return None
        return text

    def texts(self, tokens, seen=()):
        """Every text an expression can have, each branch of ?: apart."""
        out = []
        for branch in branches(tokens):
            while len(branch) > 2 and branch[0] == "(" and branch[-1] == ")":
                branch = branch[1:-1]
            text = self.literal(branch)
            if text is not None:
                out.append(text)
            elif branch == ["nullptr"]:
                pass
            elif len(branch) == 1 and branch[0].kind == "id":
                out.extend(self.variable(branch[0], seen))
            elif len(branch) == 5 and branch[1:] == [".", "c_str", "(", ")"]:
                out.extend(self.variable(branch[0], seen))
            elif len(branch) >= 3 and branch[0].kind == "id" and branch[1] == "(" and \
                    branch[-1] == ")" and self.function(branch[0]) is not None:
                out.extend(self.returns(branch[0], seen))
            else:
                out.append(ANY)
        return out

    def variable(self, name, seen):
        """The texts the file gives a name: what it assigns, joined with
        what it adds."""
        if name in seen:
            return [ANY]
        seen = seen + (name,)
        # Each assignment starts texts of its own; each += after it adds
        # to them, one piece (or "*" where it has several).
        assigned = []
        for i, token in enumerate(self.tokens[1:-1], 1):
            if token == name and self.tokens[i + 1] in ("=", "+=") and \
                    self.tokens[i - 1] not in (".", "->"):
                texts = self.texts(self.tokens[i + 2:self.statement_end(i)], seen)
                if self.tokens[i + 1] == "=" or not assigned:
                    assigned.append(texts)
                else:
                    piece = texts[0] if len(texts) == 1 else ANY
                    assigned[-1] = [collapse(text + piece) for text in assigned[-1]]
        if not assigned:
            assigned = self.parameter(name, seen)
        if not assigned:
            raise ValueError(f"{self.name}: the text of {name}, a part of a message, cannot be "
                             f"told: the file neither assigns it nor passes it in (write the "
                             f"message from literals, or teach tests/docs/docs_test.py)")
        return [text for texts in assigned for text in texts]

    def parameter(self, name, seen):
        """Where name is a parameter of a function of this file: the texts
        of each argument the file passes for it."""
        pieces = []
        for i, token in enumerate(self.tokens[:-1]):
            if token.kind != "id" or self.tokens[i + 1] != "(":
                continue
            end = self.closing(i + 1)
            if end + 1 >= len(self.tokens) or self.tokens[end + 1] != "{":
                continue
            params = split_arguments(self.tokens[i + 2:end])
            at = next((n for n, p in enumerate(params) if p and p[-1] == name), None)
            if at is None:
                continue
            for j, call in enumerate(self.tokens[:-1]):
                if call == token and self.tokens[j + 1] == "(" and j != i:
                    arguments = split_arguments(self.tokens[j + 2:self.closing(j + 1)])
                    if at < len(arguments):
                        pieces.append(self.texts(arguments[at], seen))
        return pieces

    def function(self, name):
        """The tokens of the body of a function of this file, else None."""
        for i, token in enumerate(self.tokens[:-1]):
            if token == name and self.tokens[i + 1] == "(":
                after = self.closing(i + 1) + 1
                if after < len(self.tokens) and self.tokens[after] == "{":
                    return self.tokens[after:self.closing(after) + 1]
        return None

    def returns(self, name, seen):
        body = self.function(name)
        out = []
        for i, token in enumerate(body):
            if token == "return":
                end = next(j for j in range(i, len(body)) if body[j] == ";")
                out.extend(self.texts(body[i + 1:end], seen))
        return out

    def messages(self):
        """(template, where) of each call of Fatal or Warn, (reason, where)
        of each text its variable parts can hold, and each whole line the
        call can write, its reasons in place."""
        messages, reasons, lines = [], [], []
        for i, token in enumerate(self.tokens[1:-1], 1):
            if token not in ("Fatal", "Warn") or self.tokens[i + 1] != "(" or \
                    self.tokens[i - 1] == "void":
                continue
            template, whole, parts = PREFIX, [PREFIX], []
            for argument in split_arguments(self.tokens[i + 2:self.closing(i + 1)]):
                text = self.literal(argument)
                texts = [text] if text is not None else self.texts(argument) or [ANY]
                whole = [line + text for line in whole for text in texts]
                if text is not None:
                    template += text
                else:
                    template += ANY
                    parts += [reason for reason in texts if reason.strip(ANY)]
            lines += [collapse(line) for line in whole]
            if collapse(template) == PREFIX + ANY:
                # A message held whole in a name: each of its texts is a message.
                messages += [(collapse(line), self.where(token)) for line in whole]
            else:
                messages.append((collapse(template), self.where(token)))
                reasons += [(reason, self.where(token)) for reason in parts]
        return messages, reasons, lines


def branches(tokens):
    """The branches of a ?: at the top level of an expression (the
    condition left out), or the expression itself."""
    depth, question = 0, None
    for i, token in enumerate(tokens):
        depth += opens(token)
        depth -= closes(token)
        if token == "?" and depth == 0:
            question = i
            break
    if question is None:
        return [tokens]
    nested = 0
    for i in range(question + 1, len(tokens)):
        depth += opens(tokens[i])
        depth -= closes(tokens[i])
        if depth == 0 and tokens[i] == "?":
            nested += 1
        elif depth == 0 and tokens[i] == ":":
            if nested == 0:
                return branches(tokens[question + 1:i]) + branches(tokens[i + 1:])
            nested -= 1
    return [tokens]


def split_arguments(tokens):
    arguments, depth, start = [], 0, 0
    for i, token in enumerate(tokens):
        depth += opens(token)
        depth -= closes(token)
        if token == "," and depth == 0:
            arguments.append(tokens[start:i])
            start = i + 1
    return arguments + [tokens[start:]]


def collapse(text):
    return re.sub(ANY + "+", ANY, text)


def matches(code, entry):
    """Whether a text of the code, whose "*" stands for any text, is the
    man page's entry."""
    pattern = ".+".join(re.escape(part) for part in code.split(ANY))
    return re.fullmatch(pattern, entry, re.DOTALL) is not None


def shown(text):
    return '"' + text.replace(ANY, "…") + '"'


def linux_sources():
    return [Source(path) for path in sorted((SOURCE / "src").rglob("*"))
            if path.suffix in (".cpp", ".h")
            and path.relative_to(SOURCE).parts[:4] != ("src", "platform", "os", "win")]


# The man page.

ESCAPE = re.compile(r"\\(f[BIRP]|\(\w\w|.)")
CHARACTERS = {"-": "-", "e": "\\", "&": "", " ": " ", "~": " ", "(dq": '"', "(aq": "'"}


def roff_text(line):
    """A text line or a .B/.I line of the man page as plain text, its
    italic parts each one "*"."""
    font = "R"
    if line.startswith("."):
        request, _, rest = line.partition(" ")
        if request not in (".B", ".I"):
            raise ValueError(f"man page: a tag in DIAGNOSTICS must be text, .B or .I: {line}")
        font = request[1]
        line = " ".join(quoted.replace('""', '"') or word
                        for quoted, word in re.findall(r'"((?:[^"]|"")*)"|(\S+)', rest))
    out = []
    at = 0
    for match in ESCAPE.finditer(line + r"\fR"):
        plain = line[at:match.start()]
        out.append(ANY if font == "I" and plain else plain)
        at = match.end()
        code = match[1]
        if code.startswith("f"):
            font = {"P": "R"}.get(code[1], code[1])
        elif code in CHARACTERS:
            out.append(CHARACTERS[code] if font != "I" else "")
        else:
            raise ValueError(f"man page: an escape this test does not know: \\{code} in {line}")
    return collapse("".join(out))


def section(name):
    lines = MAN_PAGE.read_text().splitlines()
    start = lines.index(f".SH {name}")
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith(".SH ")),
               len(lines))
    return lines[start + 1:end]


def tagged(lines):
    """(tag, body) of each .TP entry: the tag as plain text, the body as
    the lines up to the next paragraph."""
    entries = []
    for i, line in enumerate(lines):
        if line == ".TP" and i + 1 < len(lines):
            body = []
            for next_line in lines[i + 2:]:
                if re.match(r"\.(TP|PP|P|LP|SS|SH)\b", next_line):
                    break
                body.append(next_line)
            entries.append((roff_text(lines[i + 1]), " ".join(body)))
    return entries


def diagnostics():
    """The man page's messages, codes (with their bodies) and reasons."""
    messages, codes, reasons = [], {}, []
    for tag, body in tagged(section("DIAGNOSTICS")):
        if tag.startswith(PREFIX):
            messages.append(tag)
        elif tag.isdigit():
            codes[int(tag)] = body
        else:
            reasons.append(tag)
    return messages, codes, reasons


def undocumented(code_texts, entries):
    return [f"{where}: {what.format(shown(text))} is not in the man page's DIAGNOSTICS"
            for text, where, what in code_texts if not any(matches(text, e) for e in entries)]


class Check(unittest.TestCase):
    longMessage = False

    def assertNone(self, faults):
        """Fails with one line for each fault."""
        if faults:
            self.fail("\n" + "\n".join(faults))


def unknown(entries, code_texts, what):
    return [f"the man page's DIAGNOSTICS lists {what} {shown(entry)}, which the code lacks"
            for entry in entries if not any(matches(text, entry) for text, *_ in code_texts)]


class Messages(Check):
    """Every message of the Linux program, and every reason within one, is
    in the man page, and the man page lists no other."""

    @classmethod
    def setUpClass(cls):
        cls.messages, cls.reasons = [], []
        for source in linux_sources():
            messages, reasons, _ = source.messages()
            cls.messages += [(text, where, "the message {}") for text, where in messages]
            cls.reasons += [(text, where, "the reason {}, a part of this message,") for
                            text, where in reasons]
        # A reason may reach several messages: each once is enough.
        cls.reasons = list({text: (text, where, what) for text, where, what in cls.reasons}
                           .values())
        cls.man_messages, _, cls.man_reasons = diagnostics()

    def test_the_code_has_messages_to_check(self):
        # A change in how messages are written must not leave nothing to check.
        self.assertGreater(len(self.messages), 10, "the calls of Fatal and Warn were not found")
        self.assertGreater(len(self.man_messages), 10, "the man page's messages were not found")

    def test_every_message_is_in_the_man_page(self):
        missing = undocumented(self.messages, self.man_messages)
        self.assertNone(missing)

    def test_every_reason_is_in_the_man_page(self):
        missing = undocumented(self.reasons, self.man_reasons)
        self.assertNone(missing)

    def test_the_man_page_lists_only_the_codes_messages(self):
        extra = unknown(self.man_messages, self.messages, "the message") + \
            unknown(self.man_reasons, self.reasons, "the reason")
        self.assertNone(extra)


def begins(line, quote):
    """Whether a quote is the start of a line the code can write (or all
    of it), the line's "*" standing for any text."""
    piece, *rest = line.split(ANY, 1)
    if len(quote) <= len(piece):
        return piece.startswith(quote)
    if not quote.startswith(piece) or not rest:
        return False
    after = quote[len(piece):]
    return any(begins(rest[0], after[n:]) for n in range(1, len(after) + 1))


class Documents(Check):
    """What the README and docs/ quote of a message is what the code
    writes: each `wintitles: ...` in backquotes is the start of a line the
    code can write, up to a "…" where it has one."""

    def test_quoted_messages_are_the_codes(self):
        lines = [line for source in linux_sources() for line in source.messages()[2]]
        self.assertGreater(len(lines), 10, "the calls of Fatal and Warn were not found")
        wrong = []
        for path in [SOURCE / "README.md", *sorted((SOURCE / "docs").glob("*.md"))]:
            for quote in re.findall(r"`(wintitles: [^`]*)`", path.read_text()):
                quote = re.sub(r"\s+", " ", quote).split("…")[0]
                if not any(begins(line, quote) for line in lines):
                    wrong.append(f"{path.relative_to(SOURCE)} quotes \"{quote}\", which the code "
                                 f"never writes")
        self.assertNone(wrong)


class Codes(Check):
    """Every I/O error code the Linux program can report is in the man
    page, with its name where the run-time library has one, and the man
    page lists no other."""

    @classmethod
    def setUpClass(cls):
        sources = {source.name: source for source in linux_sources()}
        errors = sources["src/platform/os/posix/errors.cpp"]
        body = " ".join(errors.function("WindowsError"))
        # The table's codes; 0 is no error.
        cls.codes = {int(n): "src/platform/os/posix/errors.cpp" for n in
                     re.findall(r"\breturn (\d+) ;", body) if n != "0"}
        # The codes the POSIX side and the streams set themselves.
        for name, source in sources.items():
            text = " ".join(source.tokens)
            for n in re.findall(r"\bLastError = (\d+) ;|\bconstexpr DWORD \w+ = (\d+) ;", text):
                cls.codes.setdefault(int(n[0] or n[1]), name)
        run = sources["src/rtl/run.cpp"]
        cls.names = dict((int(n), name) for n, name in
                         re.findall(r"\bcase (\d+) : return \"([^\"]*)\" ;",
                                    " ".join(run.function("IoMessage"))))
        for code in cls.names:
            cls.codes.setdefault(code, "src/rtl/run.cpp")
        cls.man_codes = diagnostics()[1]

    def test_the_code_has_codes_to_check(self):
        self.assertGreater(len(self.codes), 15, "the table of codes was not found")
        self.assertGreater(len(self.names), 5, "the named codes were not found")

    def test_every_code_is_in_the_man_page(self):
        missing = [f"{where}: the code {code} is not in the man page's DIAGNOSTICS"
                   for code, where in sorted(self.codes.items()) if code not in self.man_codes]
        self.assertNone(missing)

    def test_the_man_page_lists_only_the_codes_codes(self):
        extra = [f"the man page's DIAGNOSTICS lists the code {code}, which the code lacks"
                 for code in sorted(self.man_codes) if code not in self.codes]
        self.assertNone(extra)

    def test_named_codes_give_their_names(self):
        # The report says the name, with a full stop, in place of the number.
        wrong = [f"the man page's code {code} does not say \"{name}.\" (src/rtl/run.cpp)"
                 for code, name in sorted(self.names.items())
                 if f'"{name}."' not in roff_text(self.man_codes.get(code, ""))]
        self.assertNone(wrong)


class Environment(Check):
    """Every environment variable the Linux program reads is in the man
    page's ENVIRONMENT."""

    def test_every_variable_read_is_in_the_man_page(self):
        read = {}
        for source in linux_sources():
            for i, token in enumerate(source.tokens[:-3]):
                if token == "getenv" and source.tokens[i + 1] == "(" and \
                        source.tokens[i + 2].kind == "str":
                    read.setdefault(unescape(source.tokens[i + 2]), source.where(token))
        self.assertGreater(len(read), 3, "the calls of getenv were not found")
        listed = {tag for tag, _ in tagged(section("ENVIRONMENT"))}
        missing = [f"{where}: {name} is read but not in the man page's ENVIRONMENT"
                   for name, where in sorted(read.items()) if name not in listed]
        self.assertNone(missing)


if __name__ == "__main__":
    run_tests(sys.modules[__name__])
