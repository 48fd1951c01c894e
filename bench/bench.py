#!/usr/bin/env python3
"""Wall time and peak memory of listing window titles: on Xvfb, wintitles
beside its X11 peers and a floor of the same requests (bench/x11_floor.c),
at 20, 200, 10,000 and 50,000 top-level windows, and under openbox with
1,000 managed clients, with the requests each sends per listed window; on headless
sway, beside its Wayland peers, at 100 and 1,000 toplevels (and on Mir
and cage in the unstable tree, with the compositor's own CPU time); on headless
KWin, beside a minimal lister of KWin's protocol (bench/plasma_lister.c),
and on headless GNOME Shell, beside a minimal sd-bus client of the
extension (bench/gnome_lister.c) and `gdbus call`: at 100 and 1,000 native
windows and as many XWayland ones, which X11 can list too. The GNOME
extension answers only the installed wintitles, so its peers run with
`--last-build`'s extension, in a second shell.

    cmake --preset linux && cmake --build --preset linux
    python3 bench/bench.py [--runs 15] [--counts 20,200,10000,50000] [--openbox-count 1000]
                           [--wayland-counts 100,1000]
                           [--kwin-counts 100,1000] [--gnome-counts 100,1000]
                           [--release debian13|unstable] [--last-build DIR]

With --release, the Wayland rows are measured in that Debian tree, as the
test command holds it (WINTITLES_TREES), with the wintitles that the
package installed there; the X11 rows are left out. The rows on sway,
Mir and cage then add `--last-build`'s wintitles, a build of an earlier
commit (on the host, the sway rows do too).

Each command runs with standard input on /dev/null and standard output to
a file, under GNU time, the commands taking turns; the table gives the
median wall time and the largest peak resident set over the runs. jwm
frames at most 1,024 clients, so at 10,000 windows the rest stay unframed;
its rows stop at 10,000 windows.
"""

import argparse
import atexit
import contextlib
import os
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "x11"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "wayland"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "plasma"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
import harness  # noqa: E402
from harness import Fixture  # noqa: E402
from x11_test import start_display, stop  # noqa: E402

BUILD = os.path.join(HERE, "..", "build", "linux")
WINTITLES = os.path.join(BUILD, "wintitles")
FIXTURE = os.path.join(BUILD, "tests", "x11", "x11_fixture")
WAYLAND_FIXTURE = os.path.join(BUILD, "tests", "wayland", "wayland_fixture")
WLROOTS_LISTER = "/usr/lib/wlroots/foreign-toplevel"  # from libwlroots-examples
PLASMA_LISTER = os.path.join(BUILD, "bench", "plasma_lister")
X11_FLOOR = os.path.join(BUILD, "bench", "x11_floor")
FLOOR = "same-requests floor"
GNOME_LISTER = os.path.join(BUILD, "bench", "gnome_lister")
EXTENSION_UUID = "wintitles@wintitles.github.io"
LAST_BUILD = None
# The longest a run may take.
TIMEOUT = 60


def place():
    """Where the Wayland rows run (see --release)."""
    from harness import release
    return release()


def into_place(path):
    """A copy of a program built here, where the rows run: the path to run."""
    return path if not place().root else stripped(path)


def stripped(path):
    """A stripped copy of a program built here, where the rows run, as
    installed: the path to run."""
    where = place()
    folder = tempfile.mkdtemp(dir=where.root + "/tmp" if where.root else None)
    if not where.root:
        atexit.register(shutil.rmtree, folder, True)
    copy = os.path.join(folder, os.path.basename(path))
    subprocess.run(["strip", "-o", copy, path], check=True)
    return where.inside(copy)


def measure(command, env, tries=3):
    """measure_once, tried again where the command failed: a peer such as
    xdotool dies of a window that a manager destroys under it (BadWindow)."""
    for attempt in range(tries):
        try:
            return measure_once(command, env)
        except RuntimeError as error:
            print(f"  {error.args[0].splitlines()[0]}", file=sys.stderr)
            if attempt == tries - 1:
                raise


def measure_once(command, env):
    """One run: (wall seconds, peak RSS in KiB). GNU time reports the peak,
    so that no copy of this Python process is counted in it. Standard
    output is a file, as when a script keeps the list: on a character
    device such as /dev/null wintitles writes each line as it comes, as at
    a console, where the peers' C library buffers."""
    with open(os.devnull, "rb") as devnull, tempfile.TemporaryFile() as out:
        start = time.perf_counter()
        where = place()
        try:
            done = subprocess.run(["/usr/bin/time", "-f", "%M", *where.command(command)],
                                  env={k: where.inside(v) for k, v in env.items()},
                                  stdin=devnull, stdout=out, stderr=subprocess.PIPE,
                                  timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            # A run that takes minutes is left out, with a mark in the table.
            print(f"  {command[0]}: no end within {TIMEOUT} s", file=sys.stderr)
            return float("inf"), 0
        wall = time.perf_counter() - start
    if done.returncode != 0:
        raise RuntimeError(f"{command[0]} failed: {done.stderr.decode()}")
    return wall, int(done.stderr.split()[-1])


def cpu_seconds(pid):
    """The CPU time a process (all its threads) has used so far."""
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


# (windows, desktop, command): the compositor's CPU time per listing.
SERVER_CPU = {}


def bench(commands, env, runs, server=None):
    """(name, median wall, peak RSS) of each command, a (name, argv) or a
    (name, argv, environment of its own). The runs take turns, so that a
    busy moment of the server or the window manager falls on every command
    alike. server, where given, is (windows, desktop, pid): the CPU time
    that process spends on each command's runs is kept in SERVER_CPU; pid
    may map each command's name to the process that serves it."""
    walls = {name: [] for name, *_ in commands}
    peaks = {name: 0 for name, *_ in commands}
    spent = {name: 0.0 for name, *_ in commands}
    for _ in range(runs):
        for name, command, *own in commands:
            if walls[name] and walls[name][-1] == float("inf"):
                continue
            pid = server and (server[2] if isinstance(server[2], int) else server[2][name])
            before = cpu_seconds(pid) if server else 0
            wall, peak = measure(command, own[0] if own else env)
            spent[name] += (cpu_seconds(pid) if server else 0) - before
            walls[name].append(wall)
            peaks[name] = max(peaks[name], peak)
    if server:
        for name in spent:
            SERVER_CPU[(server[0], server[1], name)] = spent[name] / runs
    results = []
    for name, *_ in commands:
        print(f"  {name}: {statistics.median(walls[name]) * 1000:.1f} ms", file=sys.stderr)
        results.append((name, statistics.median(walls[name]), peaks[name]))
    return results


def bench_sway(count, runs):
    """Rows for count toplevels of one fixture client on headless sway."""
    from compositor import Compositor
    sway = Compositor(["sway", "-c", "{runtime}/config"],
                      env={"WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
                           "WLR_LIBINPUT_NO_DEVICES": "1"},
                      files={"config": "xwayland disable\n"})
    rows = []
    try:
        env = sway.env()
        ipc = next(os.path.join(sway.runtime, name) for name in os.listdir(sway.runtime)
                   if name.startswith("sway-ipc"))
        with Fixture([WAYLAND_FIXTURE, f"many:{count}:{b'bench window'.hex()}"], env=env):
            wait_listed(env, count)
            commands = [("wintitles", [installed()]),
                        ("swaymsg -t get_tree", ["swaymsg", "-s", place().inside(ipc), "-t",
                                                 "get_tree"])]
            # Only Debian 12 packages wlroots' examples; the lister needs
            # nothing but libwayland-client, so a tree runs a copy of it.
            if os.path.exists(place().root + WLROOTS_LISTER):
                commands.append(("wlroots foreign-toplevel", [WLROOTS_LISTER]))
            elif os.path.exists(WLROOTS_LISTER):
                commands.append(("wlroots foreign-toplevel", [into_place(WLROOTS_LISTER)]))
            if LAST_BUILD:
                commands.append(("wintitles, last build", [into_place(LAST_BUILD)]))
            rows.extend((count, "sway") + row for row in bench(commands, env, runs))
            # Before the windows go: sway 1.12 takes minutes to close 1,000.
            sway.stop(grace=5)
    finally:
        # Sway 1.12 spins after 1,000 windows and heeds no SIGTERM.
        sway.stop(grace=5)
    return rows


def installed():
    """The wintitles measured: this build, or the one a tree's package
    installed."""
    return WINTITLES if not place().root else "/usr/bin/wintitles"


def wait_listed(env, count, title=b"bench window", program=None):
    """Waits until wintitles (or program) lists count windows of the title:
    the compositor maps them on its own time."""
    deadline = time.monotonic() + 300
    where = place()
    while subprocess.run(where.command([program or installed()]), capture_output=True,
                         env={k: where.inside(v) for k, v in env.items()},
                         stdin=subprocess.DEVNULL).stdout.count(title) < count:
        if time.monotonic() > deadline:
            raise RuntimeError(f"{count} windows were never listed")
        time.sleep(0.2)


def x11_fixture(count, env):
    """count X windows on XWayland: in a tree, whose X sockets only its own
    processes reach, a copy of the fixture runs there."""
    where = place()
    return Fixture(where.command([into_place(FIXTURE), f"many:{count}:{b'bench window'.hex()}"]),
                   env={k: where.inside(v) for k, v in env.items()})


def bench_other(name, count, runs):
    """Rows for count toplevels of one fixture client on another compositor
    of the unstable tree: Mir (told to offer both lists) or cage, with the
    compositor's own CPU time per listing."""
    from compositor import WLR_HEADLESS, Compositor
    from wayland_test import start_mir
    if name == "Mir":
        server = start_mir("--add-wayland-extensions",
                           "ext_foreign_toplevel_list_v1:zwlr_foreign_toplevel_manager_v1")
    else:
        server = Compositor(["cage", "--", "sleep", "1000000"], env=WLR_HEADLESS)
    rows = []
    try:
        env = server.env()
        with Fixture([WAYLAND_FIXTURE, f"many:{count}:{b'bench window'.hex()}"], env=env):
            wait_listed(env, count)
            lister = into_place(WLROOTS_LISTER)
            where = place()
            # A peer that lists fewer than all is named so in its row.
            shown = subprocess.run(where.command([lister]), capture_output=True,
                                   env={k: where.inside(v) for k, v in env.items()},
                                   stdin=subprocess.DEVNULL).stdout.count(b"bench window")
            label = "wlroots foreign-toplevel" + (f" (lists {shown})" if shown < count else "")
            commands = [("wintitles", [installed()]), (label, [lister])]
            if LAST_BUILD:
                commands.append(("wintitles, last build", [into_place(LAST_BUILD)]))
            rows.extend((count, name) + row
                        for row in bench(commands, env, runs, (count, name, server.process.pid)))
    finally:
        server.stop(grace=2)
    return rows


def bench_kwin(count, runs):
    """Rows for count native windows of one fixture client on headless KWin,
    then for count XWayland windows, which X11 can list too."""
    from plasma_test import start_kwin
    # KWin reads the whole executable of each client as it connects, so the
    # size of the file counts: both programs are measured stripped, as
    # installed. The permission check is lifted, so that both may bind.
    wintitles = stripped(WINTITLES) if not place().root else installed()
    lister = stripped(PLASMA_LISTER)
    kwin, display, _ = start_kwin({"KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1"}, {})
    rows = []
    try:
        env = kwin.env()
        commands = [("wintitles", [wintitles]), ("minimal lister", [lister])]
        with Fixture([WAYLAND_FIXTURE, f"many:{count}:{b'bench window'.hex()}"], env=env):
            wait_listed(env, count)
            rows.extend((count, "KWin") + row for row in bench(commands, env, runs))
        # KWin 5.27's XWayland dies at 1,000 mapped windows ("can't send
        # file descriptor"): the XWayland rows stop at 100.
        if count <= 100:
            x11 = {k: v for k, v in env.items() if k != "WAYLAND_DISPLAY"}
            x11["DISPLAY"] = display
            with x11_fixture(count, x11):
                wait_listed(env, count)
                commands.append(("wintitles over X11", [wintitles], x11))
                rows.extend((count, "KWin, XWayland") + row for row in bench(commands, env, runs))
    finally:
        kwin.stop()
    return rows


def install_scratch(build):
    """`cmake --install` of a build into a scratch prefix: (prefix, the
    installed wintitles, the data folders that hold its extension)."""
    prefix = tempfile.mkdtemp()
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                   capture_output=True)
    return prefix, os.path.join(prefix, "bin", "wintitles"), \
        os.path.join(prefix, "share") + ":/usr/share"


def bench_gnome(count, runs):
    """Rows for count native windows on headless GNOME Shell, with the
    extension from a scratch install, then for count XWayland windows.
    The extension answers only the installed wintitles, so the peers are
    measured with `--last-build`'s extension, which answered any caller,
    in a second shell run beside the first with as many windows: the
    commands take turns between the two."""
    os.environ.setdefault("EXTENSION_UUID", EXTENSION_UUID)
    sys.path.insert(0, os.path.join(HERE, "..", "tests", "gnome"))
    from gnome_test import Shell
    prefixes = []
    if place().root:
        wintitles, data_dirs = installed(), "/usr/share"
    else:
        prefix, wintitles, data_dirs = install_scratch(BUILD)
        prefixes.append(prefix)
    shells = []
    rows = []
    try:
        # As a GNOME session names itself, which lets wintitles call the
        # shell while it asks the compositor who it is.
        shells.append(Shell(data_dirs))
        env = dict(shells[0].env, XDG_CURRENT_DESKTOP="GNOME")
        # The same without the session's name: the call then waits for
        # the compositor's answer.
        commands = [("wintitles", [wintitles]),
                    ("wintitles, no XDG_CURRENT_DESKTOP", [wintitles], shells[0].env)]
        listing = [(env, wintitles)]
        if LAST_BUILD and not place().root:
            prefix, last, last_dirs = install_scratch(os.path.dirname(LAST_BUILD))
            prefixes.append(prefix)
            shells.append(Shell(last_dirs))
            last_env = dict(shells[1].env, XDG_CURRENT_DESKTOP="GNOME")
            gdbus = ["gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                     "/org/gnome/Shell/Extensions/Wintitles", "--method",
                     "io.github.wintitles.Titles.GetTitles"]
            # This build's wintitles with the last build's extension tells
            # the client's part of a difference from the extension's.
            commands += [("wintitles, last build", [last], last_env),
                         ("wintitles, last build's extension", [wintitles], last_env),
                         ("minimal sd-bus client", [into_place(GNOME_LISTER)], last_env),
                         ("gdbus call", gdbus, last_env)]
            listing.append((last_env, last))
        fixtures = [Fixture([WAYLAND_FIXTURE, f"many:{count}:{b'bench window'.hex()}"], env=e)
                    for e, _ in listing]
        with contextlib.ExitStack() as stack:
            for (each, program), fixture in zip(listing, fixtures):
                stack.enter_context(fixture)
                wait_listed(each, count, program=program)
            # The shell stays busy for a while after mapping many windows,
            # and a busy shell answers each connection late.
            time.sleep(5 + count / 50)
            # Each shell's own CPU time per call shows the check's cost
            # apart from the machine's wake-up latency.
            server = None
            if not place().root:
                pids = {}
                for name, _, *own in commands:
                    shell = shells[1] if own and len(shells) > 1 and own[0] is last_env \
                        else shells[0]
                    with open(os.path.join(shell.server.runtime, "pid")) as f:
                        pids[name] = int(f.read())
                server = (count, "GNOME Shell", pids)
            rows.extend((count, "GNOME Shell") + row
                        for row in bench(commands, env, runs, server))
        # mutter's XWayland maps 1,000 X windows too slowly to wait for: the
        # XWayland rows stop at 100.
        if count <= 100:
            x11 = dict(shells[0].x_env)
            with x11_fixture(count, x11):
                wait_listed(env, count, program=wintitles)
                time.sleep(5)
                commands = [("wintitles", [wintitles]), ("wintitles over X11", [wintitles], x11)]
                rows.extend((count, "GNOME Shell, XWayland") + row
                            for row in bench(commands, env, runs))
    finally:
        for shell in shells:
            shell.stop()
        for prefix in prefixes:
            shutil.rmtree(prefix)
    return rows


def requests_sent(command, env):
    """How many X requests the command sends, counted by xtrace as it
    passes them on to the display."""
    with tempfile.NamedTemporaryFile() as log:
        subprocess.run(["xtrace", "-n", "-o", log.name, "-d", env["DISPLAY"], "--", *command],
                       env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        return sum(1 for line in open(log.name, "rb") if b":<:" in line and b"Request(" in line)


def bench_manager(manager, count, runs):
    """Rows for count clients of the fixture managed by a window manager of
    the tests (managers_test.MANAGERS), once every one is in its
    _NET_CLIENT_LIST; and the requests each lister sends per listed
    window, with the windows in the tree."""
    from managers_test import MANAGERS, manager_home
    xvfb, display = start_display()
    home = manager_home(manager)
    env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CONFIG_HOME=home + "/.config",
               XDG_RUNTIME_DIR=home)
    env.pop("WAYLAND_DISPLAY", None)
    rows = []
    try:
        with Fixture([FIXTURE, f"many:{count}:{b'bench window'.hex()}"], env=env):
            wm = subprocess.Popen(["dbus-run-session", "--"] + MANAGERS[manager], env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, start_new_session=True)
            try:
                deadline = time.monotonic() + 300
                while subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST"], env=env,
                                     capture_output=True).stdout.count(b"0x") < count:
                    if time.monotonic() > deadline:
                        raise RuntimeError(f"{manager} never managed every window")
                    time.sleep(0.5)
                time.sleep(2)
                windows = subprocess.run(["xwininfo", "-root", "-tree"], env=env,
                                         capture_output=True).stdout.count(b"\n     ")
                commands = [("wintitles", [WINTITLES]),
                            (FLOOR + ", listed clients", [X11_FLOOR, "managed"]),
                            ("wmctrl -l", ["wmctrl", "-l"]),
                            ("xdotool search --name . getwindowname %@",
                             ["xdotool", "search", "--name", ".", "getwindowname", "%@"])]
                if LAST_BUILD:
                    commands.append(("wintitles, last build", [LAST_BUILD]))
                label = f"{manager} ({count} managed)"
                for name, command in commands:
                    if name.startswith(FLOOR):
                        continue
                    sent = requests_sent(command, env)
                    print(f"  {name}: {sent} requests, {sent / count:.1f} per window",
                          file=sys.stderr)
                    REQUESTS.append((label, windows, name, sent / count))
                rows.extend((count, label) + row for row in bench(commands, env, runs))
            finally:
                os.killpg(wm.pid, signal.SIGTERM)
                wm.wait()
    finally:
        stop(xvfb)
        shutil.rmtree(home)
    return rows


REQUESTS = []


def bench_startup(counts, runs):
    """Start-up beside the same-requests floor on a bare Xvfb: the wall
    time from the spawn to the end, and the CPU time, of each run, taken
    from wait4, not through GNU time, whose own start would swamp the
    difference (dynamic loading is most of it). Returns table lines."""
    lines = ["| windows | command | wall (ms) | CPU (ms) | wall vs floor |",
             "|---:|---|---:|---:|---:|"]
    for count in counts:
        xvfb, display = start_display()
        env = dict(os.environ, DISPLAY=display)
        env.pop("WAYLAND_DISPLAY", None)
        commands = [("wintitles", [WINTITLES]), (FLOOR, [X11_FLOOR, "ahead"])]
        if LAST_BUILD:
            commands.append(("wintitles, last build", [LAST_BUILD]))
        walls = {name: [] for name, _ in commands}
        cpus = {name: [] for name, _ in commands}
        try:
            with Fixture([FIXTURE, f"half:{count}:{b'bench window'.hex()}"], env=env), \
                    open(os.devnull, "rb") as devnull, tempfile.TemporaryFile() as out:
                for _ in range(runs):
                    for name, command in commands:
                        process = subprocess.Popen(command, env=env, stdin=devnull, stdout=out)
                        start = time.perf_counter()
                        _, status, usage = os.wait4(process.pid, 0)
                        walls[name].append(time.perf_counter() - start)
                        cpus[name].append(usage.ru_utime + usage.ru_stime)
                        if status != 0:
                            raise RuntimeError(f"{name} failed")
        finally:
            stop(xvfb)
        floor = statistics.median(walls[FLOOR])
        for name, _ in commands:
            wall = statistics.median(walls[name])
            lines.append(f"| {count} | `{name}` | {wall * 1000:.3f} | "
                         f"{statistics.mean(cpus[name]) * 1000:.3f} | {wall / floor:.3f} |")
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--counts", default="20,200,10000,50000")
    parser.add_argument("--openbox-count", type=int, default=1000)
    parser.add_argument("--managers", default="all",
                        help="the window managers of the tests to run, or none")
    parser.add_argument("--manager-counts", default="50,200")
    parser.add_argument("--startup-counts", default="20,200")
    parser.add_argument("--startup-runs", type=int, default=300)
    parser.add_argument("--wayland-counts", default="100,1000")
    parser.add_argument("--kwin-counts", default="100,1000")
    parser.add_argument("--gnome-counts", default="100,1000")
    parser.add_argument("--other-counts", default="100,1000",
                        help="Mir's and cage's, in the unstable tree only")
    parser.add_argument("--release")
    parser.add_argument("--last-build")
    args = parser.parse_args()
    global LAST_BUILD
    LAST_BUILD = args.last_build and os.path.join(args.last_build, "wintitles")
    if args.release:
        os.environ["RELEASE"] = args.release
        args.counts = ""
        args.openbox_count = 0
        args.managers = ""
        args.startup_counts = ""
    resource.setrlimit(resource.RLIMIT_NOFILE, (4096, 4096))
    # Xvfb maps tens of thousands of windows slowly.
    harness.TIMEOUT = 600
    rows = []
    for count in map(int, filter(None, args.counts.split(","))):
        xvfb, display = start_display()
        env = dict(os.environ, DISPLAY=display)
        try:
            # Every other window mapped, up to 10,000: Xvfb takes over ten
            # minutes to map 25,000, so more are all unmapped.
            kind = "half" if count <= 10000 else "unmapped"
            with Fixture([FIXTURE, f"{kind}:{count}:{b'bench window'.hex()}"], env=env):
                commands = [
                    ("wintitles", [WINTITLES]),
                    (FLOOR, [X11_FLOOR, "ahead"]),
                    (FLOOR + ", all at once", [X11_FLOOR]),
                    ("xdotool search --name . getwindowname %@",
                     ["xdotool", "search", "--name", ".", "getwindowname", "%@"]),
                    ("xwininfo -root -tree", ["xwininfo", "-root", "-tree"]),
                ]
                if LAST_BUILD:
                    commands.append(("wintitles, last build", [LAST_BUILD]))
                rows.extend((count, "none") + row for row in bench(commands, env, args.runs))
                if count > 10000:
                    continue
                wm = subprocess.Popen(["jwm"], env=env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    # Wait until the manager has taken all the windows it will:
                    # the mapped half, and jwm manages at most 1,024 clients.
                    managed, last = -1, 0
                    while managed != last or managed < min((count + 1) // 2, 1024):
                        time.sleep(1)
                        managed, last = subprocess.run(
                            ["wmctrl", "-l"], env=env, capture_output=True,
                            stdin=subprocess.DEVNULL).stdout.count(b"bench window"), managed
                    label = f"jwm ({managed} framed)"
                    commands = [("wintitles", [WINTITLES]), ("wmctrl -l", ["wmctrl", "-l"])]
                    rows.extend((count, label) + row for row in bench(commands, env, args.runs))
                finally:
                    stop(wm)
        finally:
            stop(xvfb)
    from managers_test import MANAGERS
    managers = list(MANAGERS) if args.managers == "all" else \
        [m for m in args.managers.split(",") if m and m != "none"]
    runs = [(m, c) for m in managers for c in map(int, filter(None, args.manager_counts.split(",")))]
    if args.openbox_count:
        runs.append(("Openbox", args.openbox_count))
    for manager, count in runs:
        # One manager that fails leaves the others' rows.
        try:
            rows.extend(bench_manager(manager, count, args.runs))
        except RuntimeError as error:
            print(f"{manager} at {count} clients: {error}", file=sys.stderr)
    others = args.other_counts if args.release == "unstable" else ""
    for name, section, counts in (("sway", bench_sway, args.wayland_counts),
                                  ("KWin", bench_kwin, args.kwin_counts),
                                  ("GNOME Shell", bench_gnome, args.gnome_counts),
                                  ("Mir", lambda c, r: bench_other("Mir", c, r), others),
                                  ("cage", lambda c, r: bench_other("cage", c, r), others)):
        for count in map(int, filter(None, counts.split(","))):
            # One desktop that fails leaves the others' rows.
            try:
                rows.extend(section(count, args.runs))
            except RuntimeError as error:
                print(f"{name} at {count} windows: {error}", file=sys.stderr)
    print("| windows | manager | command | wall (ms) | peak RSS (KiB) | vs fastest peer "
          "| vs floor |")
    print("|---:|---|---|---:|---:|---:|---:|")
    for count in sorted({r[0] for r in rows}):
        for manager in dict.fromkeys(r[1] for r in rows if r[0] == count):
            group = [r for r in rows if r[0] == count and r[1] == manager]
            # The floor and earlier builds are no peers.
            fastest = min((r[3] for r in group if not r[2].startswith("wintitles") and
                           not r[2].startswith(FLOOR)), default=None)
            floor = min((r[3] for r in group if r[2].startswith(FLOOR)), default=None)
            for _, _, name, wall, peak in group:
                ratio = f"{wall / fastest:.3f}" if name == "wintitles" and fastest else ""
                below = f"{wall / floor:.3f}" if floor and name.startswith("wintitles") else ""
                print(f"| {count} | {manager} | `{name}` | {wall * 1000:.1f} | {peak} | {ratio} "
                      f"| {below} |")
    startup = [int(c) for c in args.startup_counts.split(",") if c]
    if startup:
        print()
        print("\n".join(bench_startup(startup, args.startup_runs)))
    if SERVER_CPU:
        print()
        print("| windows | desktop | command | compositor CPU per listing (ms) |")
        print("|---:|---|---|---:|")
        for (count, desktop, name), seconds in SERVER_CPU.items():
            print(f"| {count} | {desktop} | `{name}` | {seconds * 1000:.1f} |")
    if REQUESTS:
        print()
        print("| manager | windows in the tree | command | requests per listed window |")
        print("|---|---:|---|---:|")
        for label, windows, name, per in REQUESTS:
            print(f"| {label} | {windows} | `{name}` | {per:.1f} |")


if __name__ == "__main__":
    main()
