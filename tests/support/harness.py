"""Helpers shared by the end-to-end tests: fixtures that say when they are
ready, pipes whose leftovers can be read back, and the list checks."""

import ctypes
import errno
import fcntl
import os
import pty
import re
import select
import signal
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import tty
import unittest

TIMEOUT = 60

# Lines end as the system's text does: LF on Linux, CR LF on Windows.
LINE_END = b"\n"
WINDOWS_LINE_END = b"\r\n"


def report_pattern(end):
    """The failure report, its lines ended by end."""
    end = re.escape(end)
    return re.compile(
        rb"Exception EInOutError in module (\S+) at ([0-9A-F]{8})\." + end +
        rb"(.*)" + end + end + rb"\Z")


REPORT = report_pattern(LINE_END)
WINDOWS_REPORT = report_pattern(WINDOWS_LINE_END)


def listed(title):
    """The bytes the Linux wintitles writes for one window whose title fits."""
    return title + LINE_END


def lines_of(test, out):
    """The lines of a Linux listing, after checking that no CR is left in
    it and that its last line is ended."""
    test.assertNotIn(b"\r", out)
    test.assertTrue(out == b"" or out.endswith(LINE_END), out[-200:])
    return out.split(LINE_END)[:-1]


def on_terminal(command, env, locale="C.UTF-8"):
    """Runs command with standard output on a pseudo-terminal in raw mode
    (so that what it writes arrives as written) and standard input empty;
    returns its exit status, what the terminal got and its standard error.
    The terminal is one of the locale's character set, UTF-8 unless told
    (the tests run under LC_ALL=C); None leaves env's locale as it is."""
    if locale is not None:
        env = dict(env, LC_ALL=locale)
    master, slave = pty.openpty()
    try:
        tty.setraw(slave)
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=slave,
                                   stderr=subprocess.PIPE, env=env)
        os.close(slave)
        slave = None
        # Read as it writes, so that a full terminal never holds it up.
        out = b""
        deadline = time.monotonic() + TIMEOUT
        while True:
            if not select.select([master], [], [], max(0, deadline - time.monotonic()))[0]:
                process.kill()
                raise AssertionError(f"{command[0]} never closed the terminal: {out[-300:]!r}")
            try:
                chunk = os.read(master, 4096)
            except OSError as error:
                if error.errno != errno.EIO:  # EIO: every writer has gone
                    raise
                break
            if not chunk:
                break
            out += chunk
        err = process.stderr.read()
        process.stderr.close()
        return process.wait(timeout=TIMEOUT), out, err
    finally:
        if slave is not None:
            os.close(slave)
        os.close(master)


class OfferedAt:
    """Rewrites a Wayland server's messages, whole ones at a time, so that
    a global of the interface is offered at the version given: the client
    then speaks to a real compositor as to an older one."""

    def __init__(self, interface, version):
        self.name = interface.encode() + b"\0"
        self.version = version
        self.held = b""

    def __call__(self, data):
        self.held += data
        out = b""
        while len(self.held) >= 8:
            size = struct.unpack_from("=I", self.held, 4)[0] >> 16
            if size < 8 or len(self.held) < size:
                break
            message, self.held = bytearray(self.held[:size]), self.held[size:]
            # wl_registry.global: name, the interface as a string, version.
            opcode = struct.unpack_from("=I", message, 4)[0] & 0xFFFF
            if (opcode == 0 and size >= 16 and
                    struct.unpack_from("=I", message, 12)[0] == len(self.name) and
                    message[16:16 + len(self.name)] == self.name):
                struct.pack_into("=I", message, size - 4, self.version)
            out += bytes(message)
        return out


def cut_proxy(listener, server_path, limit, cut=None, rewrite=None):
    """Serves one client of a Unix socket, passing at most limit bytes of
    the server's replies, or all of them until cut (an Event) is set, then
    drops both connections; rewrite, where given, changes what passes.
    server_path may be a socket connected already."""
    if isinstance(server_path, socket.socket):
        server = server_path
        client, _ = listener.accept()
    else:
        client, _ = listener.accept()
        server = socket.socket(socket.AF_UNIX)
        server.connect(server_path)
    passed = 0
    deadline = time.monotonic() + TIMEOUT
    try:
        while passed < limit and not (cut and cut.is_set()):
            ready, _, _ = select.select([client, server], [], [], 0.05 if cut else TIMEOUT)
            if not ready:
                if cut and time.monotonic() < deadline:
                    continue
                break
            if client in ready:
                data = client.recv(65536)
                if not data:
                    break
                server.sendall(data, socket.MSG_NOSIGNAL)
            if server in ready:
                data = server.recv(min(65536, limit - passed))
                if not data:
                    break
                client.sendall(rewrite(data) if rewrite else data, socket.MSG_NOSIGNAL)
                passed += len(data)
    except (BrokenPipeError, ConnectionResetError):
        pass  # either side may go first: the proxy then drops the other
    finally:
        client.close()
        server.close()


def serve_cut_proxy(listen_path, server_path, limit, *offered):
    """cut_proxy as a process of its own, where the proxy must run as a
    program that a compositor grants: it says "ready" once it listens.
    offered, where given, is an interface and the version to offer it at."""
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(listen_path)
    listener.listen(1)
    # KWin 6 settles whether it grants a client a moment after it connects,
    # and hides the list from one that asks before: the proxy connects
    # first.
    server = socket.socket(socket.AF_UNIX)
    server.connect(server_path)
    time.sleep(0.5)
    print("ready", flush=True)
    cut_proxy(listener, server, limit,
              rewrite=OfferedAt(offered[0], int(offered[1])) if offered else None)


def deep_copy(test, program, name):
    """A copy of program named name, more than 360 bytes deep in folders
    (past Windows' old 260-character limit); removed when the test ends."""
    folder = tempfile.mkdtemp()
    test.addCleanup(shutil.rmtree, folder)
    deep = os.path.join(folder, *(["d" * 60] * 6))
    os.makedirs(deep)
    path = os.path.join(deep, name)
    shutil.copy(program, path)
    test.assertGreater(len(path), 360)
    return path


def wait_for_line(process, expected=b"ready"):
    """Polls a fixture's standard output until it prints the line."""
    deadline = time.monotonic() + TIMEOUT
    line = b""
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([process.stdout], [], [], left)[0]:
            raise AssertionError("the fixture did not get ready")
        byte = os.read(process.stdout.fileno(), 1)
        if not byte:
            raise AssertionError("the fixture ended: %r" % process.stderr.read())
        line += byte
    assert line.strip() == expected, line


class Fixture:
    """A fixture process whose windows live while the with block runs."""

    def __init__(self, command, env=None):
        self.command = command
        self.env = env

    def __enter__(self):
        self.process = subprocess.Popen(self.command, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        bufsize=0, env=self.env)
        try:
            wait_for_line(self.process)
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()


class Pipes:
    """Mixin for a TestCase: standard input pipes that we can read back."""

    # The listings this TestCase reads end their lines so.
    line_end = LINE_END

    def reader(self, data=b"", close_writer=True):
        read_end, write_end = os.pipe()
        os.write(write_end, data)
        self.addCleanup(os.close, read_end)
        if close_writer:
            os.close(write_end)
            return read_end, None
        self.addCleanup(os.close, write_end)
        return read_end, write_end

    @staticmethod
    def remaining(read_end):
        os.set_blocking(read_end, False)
        data = b""
        try:
            while chunk := os.read(read_end, 65536):
                data += chunk
        except BlockingIOError:
            pass
        return data

    def assertListed(self, out, token, titles):
        """Each expected line once, byte-exact; nothing else carries the
        token, and no empty line. Only the stacking order decides where each
        stands, so every line starting with the token must be expected. A
        Linux listing holds no CR at all."""
        if self.line_end == LINE_END:
            self.assertNotIn(b"\r", out)
        expected = sorted(titles, key=len, reverse=True)
        at = 0
        while at < len(out):
            if out.startswith(token, at):
                match = next((e for e in expected if out.startswith(e, at)), None)
                self.assertIsNotNone(match, out[at:at + 300])
                expected.remove(match)
                at += len(match)
            else:
                end = out.index(self.line_end, at) + len(self.line_end)
                self.assertNotIn(token, out[at:end])
                self.assertGreater(end - at, len(self.line_end), "an empty line")
                at = end
        self.assertEqual(expected, [], "windows missing from the list")


RELEASES = {"debian12": "Debian 12", "debian13": "Debian 13", "unstable": "Debian unstable"}


def host_release():
    """This machine's Debian release, by the rule the scripts and CMake use
    (scripts/host_release): debian12, debian13 or unstable; None where it
    is none of those, which the script has said on standard error."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                          "host_release")
    answer = subprocess.run(["sh", script], stdout=subprocess.PIPE, text=True)
    return answer.stdout.strip() if answer.returncode == 0 else None


class Host:
    """This machine's own release, where commands run as they are."""
    name = host_release()
    root = ""

    @staticmethod
    def command(argv):
        return list(argv)

    @staticmethod
    def inside(value):
        return value

    @staticmethod
    def which(tool):
        return shutil.which(tool)


class Tree(Host):
    """The Debian tree of another release, as the test command holds it: a
    process whose mount and network namespaces are rooted at the tree.
    Commands run in it through nsenter, with the environment given; its
    files are reached from here through that process's root."""

    def __init__(self, name, pid):
        self.name = name
        self.root = f"/proc/{pid}/root"
        self.pid = pid

    def command(self, argv):
        return ["nsenter", "-t", str(self.pid), "-m", "-n", "-r", "-w", "--"] + list(argv)

    def inside(self, value):
        """A path, or a value that holds paths, as the tree sees it."""
        return value.replace(self.root + "/", "/")

    def which(self, tool):
        for folder in ("/usr/bin", "/bin", "/usr/sbin", "/usr/libexec"):
            # An absolute link (to /etc/alternatives, say) is the tree's own:
            # followed through the tree's root, here it would point into
            # this machine's.
            path = folder + "/" + tool
            for _ in range(8):
                if not os.path.islink(self.root + path):
                    break
                target = os.readlink(self.root + path)
                path = target if target.startswith("/") else \
                    os.path.join(os.path.dirname(path), target)
            if os.access(self.root + path, os.X_OK):
                return folder + "/" + tool
        return None


def release():
    """Where the test group runs: this machine, or the tree of the release
    that RELEASE names, as the test command holds it (on a host of that
    release too); None where it holds no such tree."""
    name = os.environ.get("RELEASE")
    trees = dict(part.split(":", 1) for part in os.environ.get("WINTITLES_TREES", "").split())
    if name is None:
        return Host()
    if name in trees:
        return Tree(name, int(trees[name]))
    return Host() if name == Host.name and not os.environ.get("WINTITLES_REQUIRE_ALL") else None


def missing(what):
    """What a group raises where a tool or a setting it needs is missing:
    a skip, but a failure under the test command, which brings them all."""
    if os.environ.get("WINTITLES_REQUIRE_ALL"):
        return AssertionError(f"{what}, though the test command brings it")
    return unittest.SkipTest(what)


def poll(ready, what, again=None, step=0.05):
    """Polls until ready(), up to TIMEOUT; again, where given, is called
    first and then every half second while it waits: a request (an
    activation) that a window manager or shell may have dropped, as one
    made before it managed the window is."""
    deadline = time.monotonic() + TIMEOUT
    asked = None
    while True:
        if again and (asked is None or time.monotonic() > asked + 0.5):
            again()
            asked = time.monotonic()
        if ready():
            return
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(step)


GNU_TIME = "/usr/bin/time"


def require_gnu_time():
    """GNU time, which run_peak needs, or the group's skip (a failure under
    the test command): Debian's time is not in the README's build line."""
    if not os.access(GNU_TIME, os.X_OK):
        raise missing(f"{GNU_TIME} is not installed (Debian's time)")


def run_peak(command, **kwargs):
    """subprocess.run of command under GNU time: the finished process and
    its peak RSS in KiB. GNU time takes the peak: a child of this process
    would start with all of its memory."""
    with tempfile.NamedTemporaryFile() as peak:
        process = subprocess.run([GNU_TIME, "-f", "%M", "-o", peak.name, *command], **kwargs)
        return process, int(peak.read().split()[-1])


def skip_group(why):
    """Ends a group that runs nothing: exit status 77, which CTest shows as
    Skipped, with the reason as the last line; a failure under the test
    command."""
    if os.environ.get("WINTITLES_REQUIRE_ALL"):
        sys.exit(f"{why}, though the test command brings it")
    print(f"skipped: {why}", file=sys.stderr, flush=True)
    sys.exit(77)


def groups(module):
    """The module's groups, each a TestCase class of its own that no other
    class of it derives from (those are the groups' bases). Where a group
    runs is its class's runs_on: "host" (this machine, whatever its
    release) and the releases whose trees it runs in; this machine alone
    where it says nothing. A class may set timeout (seconds) and build
    ("linux" or "windows": the one build whose tests hold it)."""
    classes = [value for value in vars(module).values()
               if isinstance(value, type) and issubclass(value, unittest.TestCase)
               and value.__module__ == module.__name__]
    return [cls for cls in classes
            if not any(other is not cls and issubclass(other, cls) for other in classes)]


def list_groups(module):
    """With --groups, the one argument, prints each group of the module, a
    line each: its name, where it runs, and timeout=SECONDS and
    build=NAME where it sets them; CMake makes its tests from these
    lines. Returns where --groups is not asked for."""
    if sys.argv[1:] != ["--groups"]:
        return
    for cls in groups(module):
        words = [cls.__name__, *getattr(cls, "runs_on", ("host",))]
        words += [f"{key}={getattr(cls, key)}" for key in ("timeout", "build")
                  if getattr(cls, key, None) is not None]
        print(" ".join(words))
    sys.exit(0)


# The network namespace the group was started in, where it made one of its
# own (own_x_world): a descriptor of it, for the tests that play another
# system sharing it.
SHARED_NETWORK = None
CLONE_NEWNS, CLONE_NEWNET = 0x20000, 0x40000000
MS_REC, MS_PRIVATE = 0x4000, 0x40000
X_SOCKETS = "/tmp/.X11-unix"


def own_x_world():
    """Moves the group into a network namespace of its own, loopback up,
    and a mount namespace whose /tmp/.X11-unix is a folder of its own, as
    root (a failure under the test command where it cannot). An X server's
    abstract socket belongs to the network namespace and its socket file
    to /tmp, while -displayfd sees only the sockets: another system that
    shares the network (a container with the host's) and not /tmp has
    displays that a test's display number, or a client of it, would reach,
    and a server started in a namespace of its own over this /tmp would
    take, and unlink, the socket files of this machine's displays. So the
    group's X servers and clients, and the X servers of its compositors,
    are all in a world of their own, as the trees' are. The tests need no
    network. At the group's end every process left in the namespace is
    ended (end_own_network)."""
    global SHARED_NETWORK
    shared = os.open("/proc/self/ns/net", os.O_RDONLY | os.O_CLOEXEC)
    libc = ctypes.CDLL(None, use_errno=True)
    libc.mount.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulong,
                           ctypes.c_char_p]
    why = None
    if libc.unshare(CLONE_NEWNS | CLONE_NEWNET) != 0:
        why = os.strerror(ctypes.get_errno())
    else:
        # Made as an X server makes it, where none has yet; it stays, for
        # a folder mounted over in another group's namespace goes with it.
        if not os.path.isdir(X_SOCKETS):
            os.mkdir(X_SOCKETS)
            os.chmod(X_SOCKETS, 0o1777)
        # Nothing mounted here reaches the machine's namespace.
        if (libc.mount(None, b"/", None, MS_REC | MS_PRIVATE, None) != 0 or
                libc.mount(b"tmpfs", X_SOCKETS.encode(), b"tmpfs", 0, b"mode=1777") != 0):
            sys.exit(f"could not give the group a {X_SOCKETS} of its own: "
                     f"{os.strerror(ctypes.get_errno())}")
    if why:
        os.close(shared)
        if os.environ.get("WINTITLES_REQUIRE_ALL"):
            sys.exit(f"could not make the group a network namespace of its own: {why}")
        return  # a user's own run, in the namespaces it was started in
    SHARED_NETWORK = shared
    # struct ifreq: the name, then the flags (IFF_UP).
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        fcntl.ioctl(s, 0x8914, struct.pack("16sH22x", b"lo", 0x1))  # SIOCSIFFLAGS


def in_shared_network():
    """In a child process: enters the network namespace the group was
    started in (false where it has none of its own)."""
    if SHARED_NETWORK is None:
        return False
    if ctypes.CDLL(None, use_errno=True).setns(SHARED_NETWORK, CLONE_NEWNET) != 0:
        raise OSError(ctypes.get_errno(), "setns")
    return True


def end_own_network():
    """Ends, with SIGKILL, every process but this one in the group's own
    network namespace: what a test started and did not stop (a compositor's
    orphaned child, say) is not left running after the group."""
    if SHARED_NETWORK is None:
        return
    mine = os.readlink("/proc/self/ns/net")
    for _ in range(50):
        left = []
        for pid in os.listdir("/proc"):
            if not pid.isdigit() or int(pid) == os.getpid():
                continue
            try:
                if os.readlink(f"/proc/{pid}/ns/net") == mine:
                    os.kill(int(pid), signal.SIGKILL)
                    left.append(pid)
            except (OSError, ProcessLookupError):
                pass  # gone already
        if not left:
            return
        time.sleep(0.02)


def run_tests(module):
    """Runs the TestCase class named on the command line: exit status 0
    where it passed with at least one test run, 77 (a skip, with the
    reasons on the last line) where every test of it was skipped, else 1.
    With --groups it lists the groups instead (list_groups)."""
    list_groups(module)
    if len(sys.argv) != 2:
        sys.exit(module.__doc__)
    try:
        run_suite(module)
    finally:
        end_own_network()


def run_suite(module):
    """run_tests' run of the named class, and its exit status."""
    suite = unittest.defaultTestLoader.loadTestsFromName(sys.argv[1], module)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        sys.exit(1)
    # A class skipped in setUpClass counts no test run: its skip is not a
    # TestCase.
    ran = result.testsRun - sum(isinstance(test, unittest.TestCase) for test, _ in result.skipped)
    if ran == 0:
        reasons = sorted({reason for _, reason in result.skipped})
        skip_group("; ".join(reasons) if reasons else "the group holds no test")
    sys.exit(0)


def run_group(module, programs, place=Host()):
    """The main of an end-to-end script: runs the TestCase class named on
    the command line, as run_tests does, in an X world of its own
    (own_x_world); a skip when a program is not built, or when the release
    to run on is a tree that is not held (a failure where the test command
    asks for every tree)."""
    list_groups(module)
    if len(sys.argv) != 2:
        sys.exit(module.__doc__)
    if place is None:
        skip_group(f"no {os.environ.get('RELEASE')} tree (the test command makes and holds it)")
    if not all(program and os.path.exists(program) for program in programs):
        skip_group("wintitles or the fixture is not built")
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    own_x_world()
    run_tests(module)


if __name__ == "__main__" and sys.argv[1:2] == ["cut_proxy"]:
    serve_cut_proxy(sys.argv[2], sys.argv[3], int(sys.argv[4]), *sys.argv[5:])
