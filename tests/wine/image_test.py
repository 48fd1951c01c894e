#!/usr/bin/env python3
"""Checks the built wintitles.exe: a small PE32 console program with its own
entry point that imports only what the program calls."""

import os
import re
import subprocess
import sys
import unittest

EXE = os.environ.get("WINTITLES_EXE", "")
OBJDUMP = os.environ.get("OBJDUMP", "i686-w64-mingw32-objdump")

ALLOWED = {
    "KERNEL32.dll": {"GetStdHandle", "GetFileType", "ReadFile", "WriteFile", "CloseHandle",
                     "GetLastError", "ExitProcess", "GetModuleFileNameA"},
    "USER32.dll": {"EnumWindows", "GetWindowTextA", "CharToOemA"},
}


class Image(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.headers = subprocess.run([OBJDUMP, "-p", "-h", EXE], check=True,
                                     capture_output=True, text=True).stdout

    def field(self, name):
        match = re.search(rf"^{name}\s+(\S+)", self.headers, re.M)
        self.assertIsNotNone(match, name)
        return match.group(1)

    def test_pe32_console_for_i386(self):
        self.assertIn("file format pei-i386", self.headers)
        self.assertEqual(self.field("Magic"), "010b")
        self.assertEqual(self.field("Subsystem"), "00000003")

    def test_at_most_8_kib(self):
        self.assertLessEqual(os.path.getsize(EXE), 8192)

    def test_movable_and_not_executable_data(self):
        # ASLR needs DYNAMIC_BASE and the relocations to move the image;
        # NX_COMPAT keeps data from running as code.
        characteristics = int(self.field("DllCharacteristics"), 16)
        self.assertEqual(characteristics & 0x0040, 0x0040, "DYNAMIC_BASE")
        self.assertEqual(characteristics & 0x0100, 0x0100, "NX_COMPAT")
        relocations = re.search(r"^Entry 5 [0-9a-f]+ ([0-9a-f]+) Base Relocation Directory",
                                self.headers, re.M)
        self.assertIsNotNone(relocations)
        self.assertGreater(int(relocations.group(1), 16), 0)
        self.assertIn(".reloc", self.headers)

    def test_zero_filled_state_takes_no_file_space(self):
        # Every section but .bss has contents in the file: nothing else may
        # be so large that it should have been .bss.
        for name, size in re.findall(r"^\s*\d+\s+(\.\w+)\s+([0-9a-f]+)", self.headers, re.M):
            if name != ".bss":
                self.assertLess(int(size, 16), 4096, name)

    def test_imports_only_the_platform_calls(self):
        imports = {}
        dll = None
        for line in self.headers.splitlines():
            if m := re.match(r"\s*DLL Name: (\S+)", line):
                dll = m.group(1)
                imports[dll] = set()
            elif dll and (m := re.match(r"\s*[0-9a-f]+\s+\d+\s+(\w+)$", line)):
                imports[dll].add(m.group(1))
            elif not line.strip():
                dll = None
        self.assertEqual(set(imports), set(ALLOWED))
        for name, functions in imports.items():
            self.assertLessEqual(functions, ALLOWED[name], name)

    def test_no_run_time_machinery(self):
        # No thread-local storage, static constructors or exception tables.
        # (The run-time library's zero-filled state is .bss, which takes no
        # file space.)
        sections = set(re.findall(r"^\s*\d+\s+(\.\w+)", self.headers, re.M))
        self.assertEqual(sections & {".tls", ".CRT", ".ctors", ".pdata", ".xdata",
                                     ".eh_frame"}, set())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
