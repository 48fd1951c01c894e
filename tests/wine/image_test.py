#!/usr/bin/env python3
"""Checks the built wintitles.exe: a PE32 console program of one 4 KiB
cluster with its own entry point, movable and with no writable code, that
imports only what the program calls."""

import os
import re
import struct
import subprocess
import sys
import unittest

EXE = os.environ.get("WINTITLES_EXE", "")
REBASED_EXE = os.environ.get("REBASED_EXE", "")
OBJDUMP = os.environ.get("OBJDUMP", "i686-w64-mingw32-objdump")

SCN_MEM_EXECUTE, SCN_MEM_WRITE = 0x20000000, 0x80000000


class Pe:
    """The few facts of a PE32 file the checks read."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = bytearray(f.read())
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        assert self.data[pe:pe + 4] == b"PE\0\0"
        count, optional_size = struct.unpack_from("<2xH12xH", self.data, pe + 4)
        self.optional = pe + 24
        self.base = struct.unpack_from("<I", self.data, self.optional + 28)[0]
        self.relocations = struct.unpack_from("<II", self.data, self.optional + 96 + 5 * 8)
        self.sections = []
        for i in range(count):
            at = self.optional + optional_size + 40 * i
            name = self.data[at:at + 8].rstrip(b"\0").decode()
            virtual_size, rva, raw_size, raw_at = struct.unpack_from("<IIII", self.data, at + 8)
            flags = struct.unpack_from("<I", self.data, at + 36)[0]
            self.sections.append((name, rva, max(virtual_size, raw_size), raw_size, raw_at, flags))

    def offset(self, rva):
        """The file offset of an address relative to the image base."""
        for _, start, size, raw_size, raw_at, _ in self.sections:
            if start <= rva < start + size:
                assert rva - start < raw_size, "an address with no bytes in the file"
                return raw_at + rva - start
        raise AssertionError(f"no section holds {rva:#x}")

    def relocated_words(self):
        """The addresses of the 32-bit words the relocations adjust."""
        rva, size = self.relocations
        at, end = self.offset(rva), self.offset(rva) + size
        words = []
        while at < end:
            page, block = struct.unpack_from("<II", self.data, at)
            for i in range(8, block, 2):
                entry = struct.unpack_from("<H", self.data, at + i)[0]
                kind, where = entry >> 12, entry & 0xFFF
                assert kind in (0, 3), f"relocation type {kind}"  # padding, HIGHLOW
                if kind == 3:
                    words.append(page + where)
            at += block
        return words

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

    def test_one_4_kib_cluster(self):
        self.assertLessEqual(os.path.getsize(EXE), 4096)

    def test_movable_and_not_executable_data(self):
        # ASLR needs DYNAMIC_BASE and the relocations to move the image;
        # NX_COMPAT keeps data from running as code.
        characteristics = int(self.field("DllCharacteristics"), 16)
        self.assertEqual(characteristics & 0x0040, 0x0040, "DYNAMIC_BASE")
        self.assertEqual(characteristics & 0x0100, 0x0100, "NX_COMPAT")

    def test_no_section_both_writable_and_executable(self):
        for name, _, _, _, _, flags in Pe(EXE).sections:
            self.assertNotEqual(flags & (SCN_MEM_EXECUTE | SCN_MEM_WRITE),
                                SCN_MEM_EXECUTE | SCN_MEM_WRITE, name)

    def test_relocations_move_the_image(self):
        # The same objects linked at another base: applying this image's
        # relocations for that base must give that image, byte for byte.
        image, rebased = Pe(EXE), Pe(REBASED_EXE)
        self.assertNotEqual(image.base, rebased.base)
        words = image.relocated_words()
        self.assertGreater(len(words), 0)
        moved = bytearray(image.data)
        for rva in words:
            at = image.offset(rva)
            value = struct.unpack_from("<I", moved, at)[0]
            struct.pack_into("<I", moved, at, (value + rebased.base - image.base) & 0xFFFFFFFF)
        struct.pack_into("<I", moved, image.optional + 28, rebased.base)
        self.assertEqual(len(moved), len(rebased.data))
        differ = [i for i in range(len(moved)) if moved[i] != rebased.data[i]]
        self.assertEqual(differ, [], "bytes the relocations do not account for")

    def test_zero_filled_state_takes_no_file_space(self):
        # The run-time library's 32 KiB of zero-filled state is in memory
        # only: no section's bytes in the file come near that.
        sections = Pe(EXE).sections
        self.assertGreater(max(size for _, _, size, _, _, _ in sections), 32768)
        for name, _, _, raw_size, _, _ in sections:
            self.assertLess(raw_size, 4096, name)

    def test_imports_only_the_platform_calls(self):
        imports = {}
        dll = None
        for line in self.headers.splitlines():
            if m := re.match(r"\s*DLL Name: (\S+)", line):
                dll = m.group(1)
                imports[dll] = set()
            # binutils 2.40: "17e4  0  CloseHandle"; 2.44 adds the ordinal:
            # "000017b0  <none>  0000  CloseHandle".
            elif dll and (m := re.match(r"\s*[0-9a-f]+\s+(?:<none>\s+|\d+\s+)?[0-9a-f]+\s+(\w+)$",
                                        line)):
                imports[dll].add(m.group(1))
            elif not line.strip():
                dll = None
        self.assertEqual(imports, ALLOWED)

    def test_no_run_time_machinery(self):
        # No thread-local storage, static constructors or exception tables.
        sections = set(re.findall(r"^\s*\d+\s+(\.\w+)", self.headers, re.M))
        self.assertEqual(sections & {".tls", ".CRT", ".ctors", ".pdata", ".xdata",
                                     ".eh_frame"}, set())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
