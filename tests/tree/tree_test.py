#!/usr/bin/env python3
"""The source tree's shape: every include names its folder from src/ and
points down the layering or sideways, never up; each layer writes only its
own messages, and rtl/ is built whole on both platforms; no two source files
share a name, but for the headers that each OS folder gives under one name
for the build to pick, and a file with a header of its name includes it first.

    python3 tests/tree/tree_test.py Includes|Names

SOURCE_DIR is the checkout (the folder above tests/ where unset).
"""
import os
import re
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
import harness  # noqa: E402

SOURCE = Path(os.environ.get("SOURCE_DIR", Path(__file__).resolve().parents[2]))
SRC = SOURCE / "src"

# The levels, top first: a file includes only from its own level and the
# ones below it. The desktops' folders are one level: the choice and the
# sides over the one Wayland connection include each other's headers.
LEVELS = [
    ("program", "main.cpp"),
    ("run-time library", "rtl/"),
    ("Linux desktops", "platform/desktops/"),
    ("OS layer", "platform/os/"),
    ("platform API", "platform/win32.h"),
]

# The headers that each OS folder (and the tests' scripted platform) gives
# under one name, found on the include path the build sets, and the one
# that stands for libwayland's own, which the generated code includes.
PICKED = {"winabi.h", "line_end.h", "wayland-client.h"}
# wayland-scanner's output in the build folder.
GENERATED = re.compile(r"-client-protocol\.h$")

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ENTRY = re.compile(r"^\s*(?:MESSAGE|REASON)\((\w+),", re.M)
OS_TABLE = SRC / "platform" / "os" / "posix" / "messages.def"
# A desktops' id: Fault::, Warning:: or Reason::, but not the OS layer's SystemFault::.
DESKTOP_ID = re.compile(r"(?<![\w])(?:Fault|Warning|Reason)::(\w+)")


def level(path):
    """The rank of a path under src/: 0 for the top level."""
    for rank, (_, prefix) in enumerate(LEVELS):
        if path == prefix or (prefix.endswith("/") and path.startswith(prefix)):
            return rank
    raise AssertionError(f"src/{path} is in no level")


def sources():
    return sorted(p for p in SRC.rglob("*") if p.suffix in (".c", ".cpp", ".h"))


class Includes(unittest.TestCase):
    def test_every_include_names_a_file_of_its_level_or_below(self):
        wrong = []
        for path in sources():
            mine = path.relative_to(SRC).as_posix()
            for name in INCLUDE.findall(path.read_text()):
                if name in PICKED or GENERATED.search(name):
                    continue
                if not (SRC / name).is_file():
                    wrong.append(f"src/{mine}: \"{name}\" is no path from src/")
                elif level(name) < level(mine):
                    wrong.append(f"src/{mine} ({LEVELS[level(mine)][0]}) includes {name} "
                                 f"({LEVELS[level(name)][0]}), a level above it")
        self.assertEqual(wrong, [])

    def test_the_levels_are_all_there(self):
        # A rule over folders that were renamed away would hold trivially.
        found = {level(p.relative_to(SRC).as_posix()) for p in sources()}
        self.assertEqual(found, set(range(len(LEVELS))))


    def test_the_os_layer_writes_only_its_own_messages(self):
        os_files = [p for p in sources() if p.relative_to(SRC).as_posix().startswith("platform/os/")]
        text = "\n".join(p.read_text() for p in os_files)
        self.assertEqual([f"{p.relative_to(SRC)} writes the desktops' {m}" for p in os_files
                          for m in DESKTOP_ID.findall(p.read_text())], [])
        ids = ENTRY.findall(OS_TABLE.read_text())
        self.assertTrue(ids, f"{OS_TABLE.name}: no entry found")
        self.assertEqual([f"{OS_TABLE.relative_to(SOURCE)}: {id} is written by no file of the "
                          f"OS layer" for id in ids if f"SystemFault::{id}" not in text], [])

    def test_rtl_is_built_whole_on_both_platforms(self):
        # Its files are the program's sources, which both platforms build, and
        # named nowhere else in the top CMakeLists.txt.
        top = (SOURCE / "CMakeLists.txt").read_text()
        program = re.search(r"set\(WINTITLES_PROGRAM_SOURCES([^)]*)\)", top)
        self.assertIsNotNone(program)
        rtl = sorted(f"src/rtl/{p.name}" for p in (SRC / "rtl").glob("*.cpp"))
        self.assertEqual(sorted(re.findall(r"src/rtl/\w+\.cpp", program.group(1))), rtl)
        self.assertEqual(sorted(re.findall(r"src/rtl/\w+\.cpp", top)), rtl)


class Names(unittest.TestCase):
    def test_no_two_source_files_share_a_name(self):
        seen = {}
        for folder in ("src", "tests", "bench", "extension"):
            for path in sorted((SOURCE / folder).rglob("*")):
                if path.suffix in (".c", ".cpp", ".h", ".py", ".js") and \
                        "corpus" not in path.parts and path.name not in PICKED:
                    seen.setdefault(path.name, []).append(path.relative_to(SOURCE).as_posix())
        shared = {name: paths for name, paths in seen.items() if len(paths) > 1}
        self.assertEqual(shared, {})

    def test_a_file_includes_the_header_of_its_name_first(self):
        wrong = []
        for path in sources():
            header = path.with_suffix(".h")
            if path.suffix == ".h" or not header.is_file():
                continue
            found = INCLUDE.findall(path.read_text())
            mine = header.relative_to(SRC).as_posix()
            if not found or found[0] != mine:
                wrong.append(f"src/{path.relative_to(SRC)} does not include {mine} first")
        self.assertEqual(wrong, [])

    def test_the_picked_headers_are_one_per_os_folder(self):
        for name in ("winabi.h", "line_end.h"):
            with self.subTest(name):
                found = sorted(p.parent.relative_to(SOURCE).as_posix()
                               for p in SOURCE.rglob(name))
                self.assertEqual([f for f in found if f.startswith("src/")],
                                 ["src/platform/os/posix", "src/platform/os/win"])


if __name__ == "__main__":
    harness.run_tests(sys.modules[__name__])
