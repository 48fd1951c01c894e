#!/usr/bin/env python3
"""Tests of what a user installs: the .deb, `cmake --install`, the source
package, and the Windows zip.

Usage: package_test.py GROUP, where GROUP is one of the TestCase classes
below. The packages are built by the CTest fixtures before these run.
"""

import gzip
import json
import os
import re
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
from harness import (TIMEOUT, WINDOWS_LINE_END, Fixture, Host, Tree, listed,  # noqa: E402
                     missing, run_tests)

SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
BUILD = os.environ.get("BUILD_DIR", "")
VERSION = os.environ.get("VERSION", "")
WINTITLES = os.environ.get("WINTITLES", "")
X11_FIXTURE = os.environ.get("X11_FIXTURE", "")
DESKTOP_FILE = "share/applications/io.github.wintitles.desktop"
EXTENSION = "share/gnome-shell/extensions/wintitles@wintitles.github.io/"
CINNAMON_EXTENSION = "share/cinnamon/extensions/wintitles@wintitles.github.io/"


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


# The most the installed program may take on disk, as KWin reads the whole
# file of each client.
MOST_BYTES = 64 * 1024


def assertSmall(test, program):
    size = os.path.getsize(program)
    test.assertLessEqual(size, MOST_BYTES, f"{program}: {size} bytes")


def readelf(*args):
    return run(["readelf", "-W", *args], check=True).stdout.decode()


def start_files_mark_cet(place):
    """Whether the C library's start files, linked into every program where
    place (Host, or a Tree) builds, are marked for both IBT and SHSTK: only
    then can a program be."""
    found = run(place.command(["cc", "-print-file-name=Scrt1.o"]))
    path = place.root + found.stdout.decode().strip()
    if found.returncode != 0 or not os.path.isfile(path):
        return False
    return re.search(r"x86 feature: .*IBT, SHSTK", readelf("-n", path)) is not None


def assertHardened(test, program, cet):
    """The program as Debian's hardening=+all makes one: PIE, full RELRO,
    no executable stack, the stack protector and fortified calls in its
    imports, control-flow protection where cet; and none of the C++
    library's exception machinery or unwinder."""
    test.assertRegex(readelf("-h", program), r"Type:\s+DYN ")
    segments = readelf("-l", program)
    test.assertRegex(segments, r"\n\s+GNU_RELRO\s")
    stack = re.search(r"\n\s+GNU_STACK\s.*", segments)
    test.assertIsNotNone(stack, "a GNU_STACK header")
    test.assertNotIn("E", stack.group(0).split()[-2], "the stack is not executable")
    dynamic = readelf("-d", program)
    test.assertRegex(dynamic, r"\(FLAGS\)\s+.*\bBIND_NOW\b")
    test.assertRegex(dynamic, r"\(FLAGS_1\)\s+Flags:.*\bNOW\b")
    test.assertRegex(dynamic, r"\(FLAGS_1\)\s+Flags:.*\bPIE\b")
    test.assertNotRegex(dynamic, r"\(NEEDED\).*\[(libstdc\+\+|libgcc_s)")
    # Num, Value, Size, Type, Bind, Vis, Ndx, then the name (with @version).
    imports = [line.split()[7].split("@")[0] for line in readelf("--dyn-syms", program).splitlines()
               if len(line.split()) > 7 and line.split()[6] == "UND"]
    test.assertIn("__stack_chk_fail", imports)
    test.assertTrue([name for name in imports if re.fullmatch(r"__\w+_chk", name)],
                    f"fortified calls among {imports}")
    # The symbol table where the file has one (the build's), else the imports.
    symbols = readelf("-s", program)
    for name in ("_Unwind_", "__cxa_throw", "__gxx_personality_v0", "__cxa_begin_catch"):
        test.assertNotIn(name, symbols)
    test.assertNotIn(".gcc_except_table", readelf("-S", program))
    if cet:
        test.assertRegex(readelf("-n", program), r"x86 feature: .*IBT, SHSTK")


class Hardening(unittest.TestCase):
    """The program as built here, read with readelf."""
    build = "linux"

    def test_built_program_is_hardened_with_no_unwinder(self):
        assertHardened(self, WINTITLES, start_files_mark_cet(Host))


class Scratch:
    """Mixin: a scratch folder removed when the test ends."""

    def scratch(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        return folder


class Deb(Scratch, unittest.TestCase):
    build = "linux"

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
                                 "./usr/" + CINNAMON_EXTENSION + "extension.js",
                                 "./usr/" + CINNAMON_EXTENSION + "metadata.json",
                                 "./usr/share/doc/wintitles/README.md",
                                 "./usr/share/doc/wintitles/changelog.gz",
                                 "./usr/share/doc/wintitles/copyright",
                                 "./usr/" + EXTENSION + "extension.js",
                                 "./usr/" + EXTENSION + "metadata.json",
                                 "./usr/share/man/man1/wintitles.1.gz"])

    def test_desktop_file_grants_the_installed_program(self):
        assertGrants(self, os.path.join(self.unpacked(), "usr"), "/usr/bin/wintitles")

    def test_packaged_program_is_small_and_hardened(self):
        program = os.path.join(self.unpacked(), "usr", "bin", "wintitles")
        assertSmall(self, program)
        assertHardened(self, program, start_files_mark_cet(Host))

    def extension(self, where):
        """The metadata and the script of the extension the package puts in
        /usr/where."""
        folder = os.path.join(self.unpacked(), "usr", where)
        with open(os.path.join(folder, "metadata.json")) as f:
            metadata = json.load(f)
        with open(os.path.join(folder, "extension.js")) as f:
            return metadata, f.read()

    def test_extension_for_the_gnome_shell_of_this_release(self):
        # Built where GNOME Shell 43 is, the form it loads; elsewhere the
        # ES-module form of 45 and later.
        metadata, source = self.extension(EXTENSION)
        self.assertEqual(metadata["uuid"], "wintitles@wintitles.github.io")
        if Host.name == "debian12":
            self.assertEqual(metadata["shell-version"], ["43", "44"])
            self.assertIn("function init()", source)
            self.assertNotIn("import ", source)
        else:
            self.assertEqual(metadata["shell-version"][:7], [str(n) for n in range(45, 52)])
            self.assertIn("export default class", source)

    def test_cinnamon_extension_answers_only_the_installed_program(self):
        # The script form that Cinnamon loads, with the lines of GNOME's
        # filled in for Cinnamon's bus name and path and the package's
        # program.
        metadata, source = self.extension(CINNAMON_EXTENSION)
        self.assertEqual(metadata["uuid"], "wintitles@wintitles.github.io")
        self.assertEqual(metadata["cinnamon-version"], ["6.0"])
        for function in ("init", "enable", "disable"):
            self.assertRegex(source, rf"(?m)^function {function}\(")
        self.assertNotIn("import ", source)
        self.assertNotIn("@", source.replace("@wintitles.github.io", ""))
        for line in ("const WintitlesShell = 'org.Cinnamon';",
                     "const WintitlesPath = '/org/Cinnamon/Extensions/Wintitles';",
                     "const WintitlesProgram = '/usr/bin/wintitles';"):
            self.assertIn(line, source)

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
    build = "linux"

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

    def test_program_is_hardened_as_built_in_its_tree(self):
        folder = self.scratch()
        run(["dpkg-deb", "-x", self.deb, folder], check=True)
        assertHardened(self, os.path.join(folder, "usr", "bin", "wintitles"),
                       start_files_mark_cet(self.trees["debian13"]))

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
                assertSmall(self, place.root + "/usr/bin/wintitles")
                assertGrants(self, place.root + "/usr", "/usr/bin/wintitles")


class Install(Scratch, unittest.TestCase):
    build = "linux"

    def test_install_puts_each_file_in_place(self):
        prefix = self.scratch()
        result = run(["cmake", "--install", BUILD, "--prefix", prefix])
        self.assertEqual(result.returncode, 0, result.stderr)
        files = sorted(os.path.relpath(os.path.join(root, name), prefix)
                       for root, _, names in os.walk(prefix) for name in names)
        self.assertEqual(files, ["bin/wintitles", DESKTOP_FILE,
                                 CINNAMON_EXTENSION + "extension.js",
                                 CINNAMON_EXTENSION + "metadata.json",
                                 "share/doc/wintitles/README.md",
                                 "share/doc/wintitles/changelog.gz",
                                 "share/doc/wintitles/copyright",
                                 EXTENSION + "extension.js", EXTENSION + "metadata.json",
                                 "share/man/man1/wintitles.1.gz"])
        sections = run(["readelf", "-S", "-W", os.path.join(prefix, "bin", "wintitles")],
                       check=True).stdout
        self.assertNotIn(b".debug_", sections)
        self.assertNotIn(b".symtab", sections)
        self.assertTrue(os.access(os.path.join(prefix, "bin", "wintitles"), os.X_OK))
        assertSmall(self, os.path.join(prefix, "bin", "wintitles"))
        assertGrants(self, prefix, os.path.join(prefix, "bin", "wintitles"))


EPOCH_RECORD = "packaging/source_date_epoch"


class Source(unittest.TestCase):
    build = "linux"

    def test_holds_what_git_tracks_and_the_commit_time(self):
        if shutil.which("git") is None or run(["git", "rev-parse", "--git-dir"], cwd=SOURCE).returncode:
            raise missing("the source package needs git and the checkout's git work tree")
        archive = os.path.join(BUILD, f"wintitles-{VERSION}.tar.gz")
        with tarfile.open(archive) as tar:
            members = [m for m in tar.getmembers() if not m.isdir()]
            packed = sorted(os.path.relpath(m.name, f"wintitles-{VERSION}") for m in members)
            record = tar.extractfile(f"wintitles-{VERSION}/{EPOCH_RECORD}").read()
        tracked = run(["git", "ls-files"], cwd=SOURCE, check=True).stdout.decode().splitlines()
        present = sorted(f for f in tracked if os.path.lexists(os.path.join(SOURCE, f)))
        self.assertEqual(packed, sorted(present + [EPOCH_RECORD]))
        # The time every time stamp in it is, which a build from it uses.
        committed = run(["git", "log", "-1", "--format=%ct"], cwd=SOURCE, check=True).stdout
        expected = os.environ.get("SOURCE_DATE_EPOCH", committed.decode().strip())
        self.assertEqual(record, f"{expected}\n".encode())
        self.assertEqual({m.mtime for m in members}, {int(expected)})
        self.assertEqual({(m.uid, m.gid) for m in members}, {(0, 0)})
        self.assertLessEqual({m.mode for m in members}, {0o644, 0o755})


# Reproducible builds: what each build makes, by its path in the build's
# checkout. The program in the build folder is there too: its debug
# information must not name the folder either.
HOST_ARTEFACTS = [f"build/linux/wintitles_{VERSION}_amd64.deb",
                  f"build/linux/wintitles-{VERSION}.tar.gz",
                  "build/linux/wintitles",
                  f"build/windows/wintitles-{VERSION}-win32.zip",
                  "build/windows/wintitles.exe"]
LINUX_BUILD = ("cmake --preset linux -DWINTITLES_TESTS=OFF >/dev/null && "
               "cmake --build --preset linux >/dev/null && cpack --preset linux >/dev/null")
SOURCE_PACKAGE = "cpack --config build/linux/CPackSourceConfig.cmake -B build/linux >/dev/null"
WINDOWS_BUILD = ("cmake --preset windows >/dev/null && "
                 "cmake --build --preset windows >/dev/null && cpack --preset windows >/dev/null")
HOST_BUILD = " && ".join((LINUX_BUILD, SOURCE_PACKAGE, WINDOWS_BUILD))


def commit_of_checkout():
    """A commit of the checkout as `git add -A` would commit it, edits and
    new files included, made with an index of its own, so that neither the
    checkout nor its index changes; HEAD's where nothing changed."""
    with tempfile.TemporaryDirectory() as folder:
        date = run(["git", "log", "-1", "--format=@%ct"], cwd=SOURCE, check=True).stdout.strip()
        env = dict(os.environ, GIT_INDEX_FILE=os.path.join(folder, "index"),
                   GIT_AUTHOR_NAME="test", GIT_AUTHOR_EMAIL="test@localhost",
                   GIT_COMMITTER_NAME="test", GIT_COMMITTER_EMAIL="test@localhost",
                   GIT_AUTHOR_DATE=date, GIT_COMMITTER_DATE=date)
        run(["git", "read-tree", "HEAD"], cwd=SOURCE, env=env, check=True)
        run(["git", "add", "-A"], cwd=SOURCE, env=env, check=True)
        tree = run(["git", "write-tree"], cwd=SOURCE, env=env, check=True).stdout.strip()
        if tree == run(["git", "rev-parse", "HEAD^{tree}"], cwd=SOURCE, check=True).stdout.strip():
            return run(["git", "rev-parse", "HEAD"], cwd=SOURCE, check=True).stdout.decode().strip()
        made = run(["git", "commit-tree", tree, "-p", "HEAD", "-m", "the checkout"],
                   cwd=SOURCE, env=env, check=True)
        return made.stdout.decode().strip()


def clone(commit, folder):
    """A checkout of the commit at folder, from the objects of this
    checkout's repository, where a commit of the edits may be alone."""
    os.makedirs(os.path.dirname(folder), exist_ok=True)
    run(["git", "clone", "-q", "--shared", "--no-checkout", SOURCE, folder], check=True)
    run(["git", "-C", folder, "checkout", "-q", "--detach", commit], check=True)
    # Then its own copy of them, for a build by another user.
    run(["git", "-C", folder, "repack", "-a", "-d", "-q"], check=True)
    os.remove(os.path.join(folder, ".git", "objects", "info", "alternates"))


def compare(test, first, second, names):
    """Each artefact the same bytes in both checkouts; for those that are
    not, diffoscope's report."""
    differing = []
    for name in names:
        a, b = os.path.join(first, name), os.path.join(second, name)
        with open(a, "rb") as f, open(b, "rb") as g:
            if f.read() != g.read():
                differing.append(name)
                report = run(["diffoscope", "--text", "-", "--max-text-report-size", "262144",
                              a, b], timeout=600)
                print(f"== diffoscope {name}\n{report.stdout.decode(errors='replace')}"
                      f"{report.stderr.decode(errors='replace')}")
    test.assertEqual(differing, [], "not the same bytes (diffoscope's report is above)")


def environment(**changes):
    """The test's environment without SOURCE_DATE_EPOCH, so that the time
    stamps come from the commit as for a packager, with the changes."""
    env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    env.update(changes)
    return env


class Reproducible(Scratch, unittest.TestCase):
    """Two builds of one commit, from clones in two folders, at two times,
    under two umasks, locales and time zones (and as two users where the
    test runs as root): every package, the exe and the program are the same
    bytes."""
    timeout = 900  # builds the packages twice or more from clones of the commit
    build = "linux"

    @classmethod
    def setUpClass(cls):
        for tool in ("git", "diffoscope", "strip-nondeterminism", "i686-w64-mingw32-g++",
                     "ld.lld", "dpkg-shlibdeps"):
            if shutil.which(tool) is None:
                raise missing(f"{tool} is not installed")

    def test_two_folders_two_times_same_bytes(self):
        commit = commit_of_checkout()
        scratch = self.scratch()
        # The second build may be nobody's: it must reach its folder.
        os.chmod(scratch, 0o755)
        first = os.path.join(scratch, "one", "wintitles")
        second = os.path.join(scratch, "another", "deeper", "wintitles-clone")
        clone(commit, first)
        build = run(["sh", "-c", "umask 022 && " + HOST_BUILD], cwd=first, timeout=600,
                    env=environment(LC_ALL="C", TZ="UTC"))
        self.assertEqual(build.returncode, 0, build.stdout + build.stderr)
        # Later, and with files dated years before.
        clone(commit, second)
        for root, folders, files in os.walk(second):
            for name in folders + files:
                os.utime(os.path.join(root, name), (1e9, 1e9), follow_symlinks=False)
        command = ["sh", "-c", "umask 077 && " + HOST_BUILD]
        if os.geteuid() == 0:
            run(["chown", "-R", "nobody:", os.path.join(scratch, "another")], check=True)
            command = ["runuser", "-u", "nobody", "--"] + command
        build = run(command, cwd=second, timeout=600,
                    env=environment(LC_ALL="C.UTF-8", TZ="Asia/Tokyo", HOME=second))
        self.assertEqual(build.returncode, 0, build.stdout + build.stderr)
        compare(self, first, second, HOST_ARTEFACTS)

    def test_source_package_builds_the_same_packages(self):
        # Where there is no git, the time stamps come from the source
        # package's record: the .deb and zip are the checkout's.
        commit = commit_of_checkout()
        scratch = self.scratch()
        checkout = os.path.join(scratch, "checkout")
        clone(commit, checkout)
        build = run(["sh", "-c", HOST_BUILD], cwd=checkout, timeout=600, env=environment())
        self.assertEqual(build.returncode, 0, build.stdout + build.stderr)
        unpacked = os.path.join(scratch, "unpacked")
        os.makedirs(unpacked)
        run(["tar", "-C", unpacked, "-xzf", os.path.join(checkout, HOST_ARTEFACTS[1])], check=True)
        source = os.path.join(unpacked, f"wintitles-{VERSION}")
        build = run(["sh", "-c", LINUX_BUILD + " && " + WINDOWS_BUILD], cwd=source, timeout=600,
                    env=environment())
        self.assertEqual(build.returncode, 0, build.stdout + build.stderr)
        compare(self, checkout, source, [HOST_ARTEFACTS[i] for i in (0, 3, 4)])


class Reprotest(unittest.TestCase):
    """Debian's reprotest varies the build of a clone of the commit: its
    path, the time (faketime), the umask, the locale and time zone, the
    order folders list their files in (disorderfs), the kernel's name, the
    CPUs, the home folder, PATH and the environment, and, as root, the host
    name. Its user variation calls sudo -h, which Debian 12's sudo refuses,
    and wants a user to build as; the user is varied in Reproducible."""
    timeout = 900  # builds the packages twice or more from clones of the commit
    build = "linux"

    def test_its_variations_give_the_same_bytes(self):
        if shutil.which("reprotest") is None:
            raise missing("reprotest is not installed")
        for tool in ("faketime", "disorderfs", "diffoscope", "i686-w64-mingw32-g++"):
            if shutil.which(tool) is None:
                raise missing(f"{tool} is not installed (reprotest's variations need it)")
        folder = os.path.join(tempfile.mkdtemp(), "wintitles")
        self.addCleanup(shutil.rmtree, os.path.dirname(folder))
        clone(commit_of_checkout(), folder)
        variations = ["-user_group"]
        if os.geteuid() != 0:
            variations.append("-domain_host")
        # disorderfs is a FUSE file system: a machine without FUSE (a
        # container, say) builds in the folder's own order.
        if not os.path.exists("/dev/fuse"):
            print("no /dev/fuse here: the file order is not varied", file=sys.stderr)
            variations.append("-fileordering")
        collect = "mkdir -p out && cp " + " ".join(HOST_ARTEFACTS) + " out/"
        result = run(["reprotest", "--verbosity", "1", "--vary=" + ",".join(variations),
                      "-c", HOST_BUILD + " && " + collect, folder, "out/*"],
                     timeout=900, env=environment())
        output = (result.stdout + result.stderr).decode(errors="replace")
        self.assertEqual(result.returncode, 0, output)
        self.assertIn("Reproduction successful", output)


class ReproducibleInTrees(Scratch, unittest.TestCase):
    """The packages for Debian 12 and 13, each made twice by scripts/package
    in its tree, from clones in two folders under two umasks and locales:
    the same bytes. A tree of this machine's own release is tested where it
    is held; the test command holds the others (this release is
    Reproducible's)."""
    timeout = 900  # builds the packages twice or more from clones of the commit
    build = "linux"

    def test_packages_of_each_release(self):
        if os.geteuid() != 0:
            raise missing("scripts/package enters the trees, which needs root")
        held = [name for name in ("debian12", "debian13") if tree(name)]
        absent = [name for name in ("debian12", "debian13")
                  if name != Host.name and name not in held]
        if absent or not held:
            raise missing("no tree of " + " or ".join(absent or ["any release"]) +
                          " (the test command holds them)")
        commit = commit_of_checkout()
        for name in held:
            with self.subTest(release=name):
                scratch = self.scratch()
                folders = [os.path.join(scratch, "one", "wintitles"),
                           os.path.join(scratch, "another", "deeper", "wintitles-clone")]
                for folder, mask, locale in zip(folders, ("022", "077"), ("C", "C.UTF-8")):
                    clone(commit, folder)
                    build = run(["sh", "-c", f"umask {mask} && bash scripts/package {name}"],
                                cwd=folder, timeout=600, env=environment(LC_ALL=locale))
                    self.assertEqual(build.returncode, 0, build.stdout + build.stderr)
                compare(self, *folders, [f"build/{name}/wintitles_{VERSION}_amd64.deb"])


class Zip(Scratch, unittest.TestCase):
    build = "windows"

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
        self.assertIn(title + WINDOWS_LINE_END, result.stdout)


if __name__ == "__main__":
    run_tests(sys.modules[__name__])
