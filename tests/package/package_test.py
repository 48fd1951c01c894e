#!/usr/bin/env python3
"""Tests of what a user installs: the .deb, `cmake --install`, the source
package, and the Windows zip.

Usage: package_test.py GROUP, where GROUP is one of the TestCase classes
below. The packages are built by the CTest fixtures before these run.
"""

import gzip
import json
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "x11"))
from harness import TIMEOUT, Fixture, Host, Tree, listed, missing, run_tests  # noqa: E402

SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
BUILD = os.environ.get("BUILD_DIR", "")
VERSION = os.environ.get("VERSION", "")
WINTITLES = os.environ.get("WINTITLES", "")
X11_FIXTURE = os.environ.get("X11_FIXTURE", "")
DESKTOP_FILE = "share/applications/io.github.wintitles.desktop"
EXTENSION = "share/gnome-shell/extensions/wintitles@wintitles.github.io/"


def deb_path():
    return os.path.join(BUILD, f"wintitles_{VERSION}_amd64.deb")


def run(command, **kwargs):
    kwargs.setdefault("capture_output", True)
    kwargs.setdefault("timeout", TIMEOUT)
    kwargs.setdefault("stdin", subprocess.DEVNULL)
    return subprocess.run(command, **kwargs)


def assertGrants(test, prefix, program):
    """The desktop file under prefix is valid, no menu entry, and grants
    KWin's window list to the program at its absolute path."""
    path = os.path.join(prefix, DESKTOP_FILE)
    with open(path) as f:
        lines = f.read().splitlines()
    test.assertIn(f"Exec={program}", lines)
    test.assertIn("NoDisplay=true", lines)
    test.assertIn("X-KDE-Wayland-Interfaces=org_kde_plasma_window_management", lines)
    if shutil.which("desktop-file-validate"):
        result = run(["desktop-file-validate", path])
        test.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))


class Scratch:
    """Mixin: a scratch folder removed when the test ends."""

    def scratch(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        return folder


class Deb(Scratch, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("dpkg-deb", "lintian", "Xvfb", "groff"):
            if shutil.which(tool) is None:
                raise missing(f"{tool} is not installed")
        if not os.path.exists(deb_path()):
            raise AssertionError(f"no package at {deb_path()}")

    def unpacked(self):
        folder = self.scratch()
        run(["dpkg-deb", "-x", deb_path(), folder], check=True)
        return folder

    def test_unpacked_program_lists_the_same_windows(self):
        from x11_test import start_display, stop
        xvfb, display = start_display()
        self.addCleanup(stop, xvfb)
        env = dict(os.environ, DISPLAY=display)
        unpacked = os.path.join(self.unpacked(), "usr", "bin", "wintitles")
        titles = [b"package one", "Привет".encode(), b"x" * 300]
        latin1 = b"caf\xe9".hex()
        with Fixture([X11_FIXTURE, *(f"net:map:{t.hex()}" for t in titles),
                      f"wm:unmap:{latin1}"], env=env):
            from_package = run([unpacked], env=env)
            from_build = run([WINTITLES], env=env)
        self.assertEqual((from_package.returncode, from_package.stderr), (0, b""))
        self.assertEqual(from_package.stdout, from_build.stdout)
        for title in titles:
            self.assertIn(listed(title[:253]), from_package.stdout)

    def test_lintian_finds_nothing(self):
        result = run(["lintian", "--fail-on", "error,warning", "--tag-display-limit", "0",
                      deb_path()], timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        findings = [line for line in result.stdout.decode().splitlines()
                    if line[:2] in ("E:", "W:")]
        self.assertEqual(findings, [])

    def test_control_fields(self):
        def field(name):
            return run(["dpkg-deb", "-f", deb_path(), name], check=True).stdout.decode().strip()
        self.assertEqual(field("Package"), "wintitles")
        self.assertEqual(field("Version"), VERSION)
        self.assertEqual(field("Section"), "utils")
        self.assertRegex(field("Maintainer"), r"^[^<>]+ <[^<>@]+@[^<>@]+>$")
        # Computed by dpkg-shlibdeps: each library with its version.
        self.assertRegex(field("Depends"), r"\blibc6 \(>= [0-9.]+\)")
        for library in ("libxcb1", "libwayland-client0", "libsystemd0"):
            self.assertRegex(field("Depends"), rf"(^|, ){library}( \(>= [0-9.]+\))?(,|$)")
        description = field("Description").splitlines()
        self.assertGreater(len(description), 1, "an extended description")

    def test_contents(self):
        listing = run(["dpkg-deb", "-c", deb_path()], check=True).stdout.decode()
        files = sorted(line.split()[-1] for line in listing.splitlines()
                       if not line.startswith("d"))
        self.assertEqual(files, ["./usr/bin/wintitles",
                                 "./usr/" + DESKTOP_FILE,
                                 "./usr/share/doc/wintitles/README.md",
                                 "./usr/share/doc/wintitles/changelog.gz",
                                 "./usr/share/doc/wintitles/copyright",
                                 "./usr/" + EXTENSION + "extension.js",
                                 "./usr/" + EXTENSION + "metadata.json",
                                 "./usr/share/man/man1/wintitles.1.gz"])

    def test_desktop_file_grants_the_installed_program(self):
        assertGrants(self, os.path.join(self.unpacked(), "usr"), "/usr/bin/wintitles")

    def test_extension_for_the_gnome_shell_of_this_release(self):
        # Built where GNOME Shell 43 is, the form it loads; elsewhere the
        # ES-module form of 45 and later.
        folder = os.path.join(self.unpacked(), "usr", EXTENSION)
        with open(os.path.join(folder, "metadata.json")) as f:
            metadata = json.load(f)
        with open(os.path.join(folder, "extension.js")) as f:
            source = f.read()
        self.assertEqual(metadata["uuid"], "wintitles@wintitles.github.io")
        if Host.name == "debian12":
            self.assertEqual(metadata["shell-version"], ["43", "44"])
            self.assertIn("function init()", source)
            self.assertNotIn("import ", source)
        else:
            self.assertEqual(metadata["shell-version"][:7], [str(n) for n in range(45, 52)])
            self.assertIn("export default class", source)

    def test_man_page_renders_without_warnings(self):
        page = os.path.join(self.unpacked(), "usr", "share", "man", "man1", "wintitles.1.gz")
        with gzip.open(page) as f:
            source = f.read()
        self.assertIn(f'"wintitles {VERSION}"'.encode(), source.splitlines()[0])
        lint = run(["groff", "-ww", "-z", "-man"], input=source, stdin=None)
        self.assertEqual((lint.returncode, lint.stderr), (0, b""))
        if shutil.which("man"):
            shown = run(["man", "-l", page], env=dict(os.environ, MANWIDTH="80", MAN_KEEP_STDERR="1"))
            self.assertEqual((shown.returncode, shown.stderr), (0, b""))
            self.assertIn(b"list the titles of the top-level windows", shown.stdout)


def tree(name):
    """The tree of that release that the test command holds, else None."""
    trees = dict(part.split(":", 1) for part in os.environ.get("WINTITLES_TREES", "").split())
    return Tree(name, int(trees[name])) if name in trees else None


class Debian13(Scratch, unittest.TestCase):
    """The package for Debian 13, built in its tree by `scripts/package
    debian13`, and installed by apt there and in the unstable tree."""

    @classmethod
    def setUpClass(cls):
        cls.deb = os.path.join(SOURCE, "build", "debian13", f"wintitles_{VERSION}_amd64.deb")
        cls.trees = {name: tree(name) for name in ("debian13", "unstable")}
        if not os.path.exists(cls.deb) or None in cls.trees.values():
            raise missing("no package for Debian 13 (scripts/package debian13), "
                          "or no tree to install it in")

    def test_extension_for_gnome_45_to_51(self):
        folder = self.scratch()
        run(["dpkg-deb", "-x", self.deb, folder], check=True)
        extension = os.path.join(folder, "usr", EXTENSION)
        with open(os.path.join(extension, "metadata.json")) as f:
            metadata = json.load(f)
        self.assertEqual(metadata["uuid"], "wintitles@wintitles.github.io")
        self.assertEqual(metadata["shell-version"], [str(n) for n in range(45, 52)])
        with open(os.path.join(extension, "extension.js")) as f:
            source = f.read()
        self.assertIn("export default class", source)
        self.assertNotIn("function init()", source)

    def test_lintian_in_its_tree_finds_nothing(self):
        debian13 = self.trees["debian13"]
        result = run(debian13.command(["lintian", "--fail-on", "error,warning",
                                       "--tag-display-limit", "0", self.deb]), timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        findings = [line for line in result.stdout.decode().splitlines()
                    if line[:2] in ("E:", "W:")]
        self.assertEqual(findings, [])

    def test_installed_by_apt_in_each_tree(self):
        folder = self.scratch()
        run(["dpkg-deb", "-x", self.deb, folder], check=True)
        with open(os.path.join(folder, "usr", "bin", "wintitles"), "rb") as f:
            packed = f.read()
        for name, place in self.trees.items():
            with self.subTest(release=name):
                status = run(place.command(["dpkg-query", "-W", "-f", "${Status} ${Version}",
                                            "wintitles"]))
                self.assertEqual(status.stdout.decode(), f"install ok installed {VERSION}")
                with open(place.root + "/usr/bin/wintitles", "rb") as f:
                    self.assertEqual(f.read(), packed, "the program of this package")
                assertGrants(self, place.root + "/usr", "/usr/bin/wintitles")


class Install(Scratch, unittest.TestCase):
    def test_install_puts_each_file_in_place(self):
        prefix = self.scratch()
        result = run(["cmake", "--install", BUILD, "--prefix", prefix])
        self.assertEqual(result.returncode, 0, result.stderr)
        files = sorted(os.path.relpath(os.path.join(root, name), prefix)
                       for root, _, names in os.walk(prefix) for name in names)
        self.assertEqual(files, ["bin/wintitles", DESKTOP_FILE, "share/doc/wintitles/README.md",
                                 "share/doc/wintitles/changelog.gz",
                                 "share/doc/wintitles/copyright",
                                 EXTENSION + "extension.js", EXTENSION + "metadata.json",
                                 "share/man/man1/wintitles.1.gz"])
        sections = run(["readelf", "-S", "-W", os.path.join(prefix, "bin", "wintitles")],
                       check=True).stdout
        self.assertNotIn(b".debug_", sections)
        self.assertNotIn(b".symtab", sections)
        self.assertTrue(os.access(os.path.join(prefix, "bin", "wintitles"), os.X_OK))
        assertGrants(self, prefix, os.path.join(prefix, "bin", "wintitles"))


class Source(unittest.TestCase):
    def test_holds_what_git_tracks(self):
        if shutil.which("git") is None or run(["git", "rev-parse", "--git-dir"], cwd=SOURCE).returncode:
            raise missing("the source package needs git and the checkout's git work tree")
        archive = os.path.join(BUILD, f"wintitles-{VERSION}.tar.gz")
        with tarfile.open(archive) as tar:
            packed = sorted(os.path.relpath(m.name, f"wintitles-{VERSION}")
                            for m in tar.getmembers() if not m.isdir())
        tracked = run(["git", "ls-files"], cwd=SOURCE, check=True).stdout.decode().splitlines()
        present = sorted(f for f in tracked if os.path.lexists(os.path.join(SOURCE, f)))
        self.assertEqual(packed, present)


class Zip(Scratch, unittest.TestCase):
    def archive(self):
        return os.path.join(BUILD, f"wintitles-{VERSION}-win32.zip")

    def test_holds_the_exe_readme_and_licence(self):
        with zipfile.ZipFile(self.archive()) as z:
            self.assertEqual(sorted(z.namelist()), ["LICENSE.txt", "README.txt", "wintitles.exe"])
            for name in ("LICENSE.txt", "README.txt"):
                text = z.read(name)
                self.assertGreater(text.count(b"\r\n"), 10, name)
                self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), name)
            with open(os.path.join(BUILD, "wintitles.exe"), "rb") as exe:
                self.assertEqual(z.read("wintitles.exe"), exe.read())

    def test_unpacked_exe_runs_under_wine(self):
        if not os.environ.get("WINEPREFIX") or not os.environ.get("DISPLAY"):
            raise missing("no private WINEPREFIX and DISPLAY (run the test command)")
        folder = self.scratch()
        with zipfile.ZipFile(self.archive()) as z:
            z.extractall(folder)
        exe = os.path.join(folder, "wintitles.exe")
        fixture = os.path.join(os.environ["FIXTURE_DIR"], "windows_fixture.exe")
        title = b"from the zip"
        with Fixture(["wine", fixture, f"show:{title.hex()}"]):
            result = run(["wine", exe])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertIn(listed(title), result.stdout)


if __name__ == "__main__":
    run_tests(sys.modules[__name__])
