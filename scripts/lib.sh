# Shared by the scripts: installs what is missing, makes and holds the
# Debian trees, and starts a private X display and Wine prefix, cleaned up
# on exit. The package lists are in scripts/packages.sh.

# This machine's Debian release (debian12, debian13 or unstable), by the
# one rule that CMake and the test harness use too; anything else is refused.
HOST=$(sh scripts/host_release) || { echo "$0: refused: this machine's release is not one the commands know" >&2; exit 1; }
# Each release's Debian suite.
declare -A SUITE=([debian12]=bookworm [debian13]=trixie [unstable]=sid)
. scripts/packages.sh

# Slow to make, kept between runs: the Debian trees and the other releases'
# package lists.
CACHE=${WINTITLES_CACHE:-/var/cache/wintitles}

die() { echo "$0: $*" >&2; exit 1; }

# Installs what of the named packages is missing, without recommends: the
# machine stays a server.
install_missing() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed" ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    [ "$(id -u)" -eq 0 ] || die "missing packages (run as root to install): ${missing[*]}"
    echo "installing ${#missing[@]} packages and what they depend on: ${missing[*]}"
    case " ${missing[*]} " in
        *:i386*) dpkg --print-foreign-architectures | grep -qx i386 ||
                     dpkg --add-architecture i386 ;;
    esac
    apt-get update -qq || die "apt-get update failed"
    local log=$WORK/apt-install.log
    # apt's own progress, one line a package, so that no long install is
    # silent.
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
        -o Dpkg::Use-Pty=0 "${missing[@]}" 2>&1 | tee "$log" |
        grep --line-buffered -E '^(Need to get|After this operation|Setting up)' | sed -u 's/^/  /'
    [ "${PIPESTATUS[0]}" -eq 0 ] || die "could not install: ${missing[*]}: $(tail -5 "$log")"
}

# The Debian mirror this machine's apt uses, for the other releases.
debian_mirror() {
    apt-get indextargets --format '$(REPO_URI)' 'Label: Debian' 'Identifier: Packages' |
        head -n1
}

# Waits up to the given seconds for a process to end; false while it runs.
wait_for() {
    local pid=$1 tries=$(($2 * 10))
    while kill -0 "$pid" 2>/dev/null; do
        tries=$((tries - 1)); [ $tries -gt 0 ] || return 1
        sleep 0.1
    done
    return 0
}

# A Debian tree in the cache, made with mmdebstrap where it is missing or
# was made for another list of packages.
make_tree() {
    local name=$1 suite=${SUITE[$1]} packages
    packages=$(echo ${TREE_PACKAGES[$1]} | tr ' ' '\n' | sort -u | tr '\n' ',')
    local root="$CACHE/trees/$name"
    [ -f "$root/.wintitles-packages" ] && [ "$(cat "$root/.wintitles-packages")" = "$packages" ] &&
        return 0
    echo "making the $name tree ($suite): a few minutes"
    rm -rf "$root" "$root.new"
    mkdir -p "$CACHE/trees"
    mmdebstrap --variant=apt --include="${packages%,}" \
        --aptopt='Acquire::Check-Valid-Until "false"' \
        --aptopt='APT::Install-Recommends "false"' \
        "$suite" "$root.new" "deb $(debian_mirror) $suite main" >"$WORK/tree-$name.log" 2>&1 &
    local maker=$!
    # No long silence: what mmdebstrap is at, and the tree's size so far.
    while ! wait_for "$maker" 20; do
        echo "  $name: $(du -sm "$root.new" 2>/dev/null | cut -f1) MB;" \
            "$(grep '^I: ' "$WORK/tree-$name.log" | tail -n1 | cut -c4-)"
    done
    wait "$maker" || die "could not make the $name tree: $(tail -5 "$WORK/tree-$name.log")"
    # kylin-wlcom dies where /etc/machine-id is empty, as mmdebstrap leaves it.
    tr -d - </proc/sys/kernel/random/uuid >"$root.new/etc/machine-id"
    echo "$packages" >"$root.new/.wintitles-packages"
    mv "$root.new" "$root"
}

# Holds a private mount and network namespace rooted at the tree, with the
# host's /proc, /sys and /dev, a /tmp of its own and this checkout at its
# own path, in a process that the tests and in_tree enter: a compositor and
# a client that KWin grants by its /proc/PID/exe must see the same files.
# XWayland's abstract X sockets are per network namespace: a namespace of
# its own keeps them from the host's Xvfb displays. Stopped by cleanup.
declare -A TREE_PID
start_tree() {
    local name=$1 root="$CACHE/trees/$1"
    [ -n "${TREE_PID[$name]:-}" ] && return 0
    # The checkout's mount point is made after the tree's /tmp, which may
    # hold it.
    setsid unshare -m -n --propagation private -- sh -c '
        mount --rbind /proc "$0/proc" && mount --rbind /sys "$0/sys" &&
        mount --rbind /dev "$0/dev" && mount -t tmpfs -o mode=1777 tmpfs "$0/tmp" &&
        mkdir -m 1777 "$0/tmp/.X11-unix" && mkdir -p "$0$1" &&
        mount --bind "$1" "$0$1" && exec chroot "$0" sleep infinity' "$root" "$PWD" \
        </dev/null >"$WORK/tree-$name.holder" 2>&1 &
    local pid=$! tries=0
    disown "$pid"
    touch "$WORK/session.$pid"
    until [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ]; do
        kill -0 "$pid" 2>/dev/null || die "could not enter the $name tree: $(cat "$WORK/tree-$name.holder")"
        tries=$((tries + 1)); [ $tries -lt 300 ] || die "the $name tree did not start"
        sleep 0.1
    done
    TREE_PID[$name]=$pid
    # The tests find each tree's process here.
    export WINTITLES_TREES="${WINTITLES_TREES:-}${WINTITLES_TREES:+ }$name:$pid"
}

# Runs a command in a tree that start_tree holds.
in_tree() {
    local name=$1; shift
    nsenter -t "${TREE_PID[$name]}" -m -n -r -w -- env -C "$PWD" "$@"
}

# The package for a release (debian12 or debian13), built in its tree
# from this checkout, in build/RELEASE.
package_in_tree() {
    local name=$1
    make_tree "$name"
    start_tree "$name"
    echo "building the package for $name in its tree"
    # Its time stamps are the commit's, read here: the tree has no git, and
    # a linked work tree's repository lies outside the checkout it sees.
    local epoch=${SOURCE_DATE_EPOCH:-$(cmake -DWINTITLES_SOURCE="$PWD" -P packaging/commit_time.cmake)}
    in_tree "$name" env ${epoch:+SOURCE_DATE_EPOCH=$epoch} sh -c "cmake --preset $name >/dev/null &&
        cmake --build --preset $name && cpack --preset $name >/dev/null" ||
        die "could not build the package for $name"
}

# The trees, made where missing, each with its release's package (Debian
# 13's in unstable) installed by apt, held for the tests.
prepare_trees() {
    local name deb
    package_in_tree debian13
    case " $TREE_RELEASES " in *" debian12 "*) package_in_tree debian12 ;; esac
    for name in $TREE_RELEASES; do
        make_tree "$name"
        start_tree "$name"
        deb=$(ls build/"${name/unstable/debian13}"/wintitles_*_amd64.deb)
        in_tree "$name" apt-get install -y -qq --reinstall "$PWD/$deb" >"$WORK/apt-$name.log" 2>&1 ||
            die "could not install $deb in the $name tree: $(tail -5 "$WORK/apt-$name.log")"
    done
}

# The static checks with this machine's tools over build/linux, then with
# each tree's over a build made in that tree (build/RELEASE, which is the
# package's build for Debian 12 and 13): a finding under any release's
# tools fails.
lint_everywhere() {
    local name status=0
    echo "== static checks, $HOST (this machine)"
    bash scripts/lint build/linux || status=1
    for name in $TREE_RELEASES; do
        echo "== static checks, $name (its tree)"
        in_tree "$name" sh -c "{ [ -f build/$name/build.ninja ] ||
            cmake --preset linux -B build/$name -DWINTITLES_TESTS=OFF >/dev/null; } &&
            cmake --build build/$name >/dev/null" || { echo "could not build in the $name tree"; status=1; continue; }
        in_tree "$name" bash scripts/lint "build/$name" || status=1
    done
    return $status
}

# The trees at once, where they are missing.
make_trees() {
    local name pids=() failed=0
    for name in $TREE_RELEASES; do
        make_tree "$name" &
        pids+=($!)
    done
    for name in "${pids[@]}"; do
        wait "$name" || failed=1
    done
    [ $failed -eq 0 ] || die "could not make the trees"
}

build() {
    local preset
    for preset in "$@"; do
        cmake --preset "$preset" >/dev/null || die "configure $preset failed"
        cmake --build --preset "$preset" || die "build $preset failed"
    done
}

# Everything started below is stopped by cleanup, which runs on any exit.
WORK=$(mktemp -d /tmp/wintitles.XXXXXX)
export WINTITLES_RUN_DIR=$WORK
# What the tools and tests leave (lintian's scratch files, the tests'
# folders, caches) goes where cleanup removes it, and Mesa keeps no shader
# cache in the home folder (under either of its names for the setting).
export TMPDIR=$WORK XDG_CACHE_HOME=$WORK/cache MESA_SHADER_CACHE_DISABLE=true
export MESA_GLSL_CACHE_DISABLE=true
# The compositors run as nobody, in folders of their own made in here.
chmod 711 "$WORK"
# Set where this run starts them: a command run under another run (the
# package tests run scripts/package) inherits its WINEPREFIX, whose server
# is that run's to stop, not this one's.
XVFB_PID= WINESERVER=
cleanup() {
    # Whatever is left in a tree: every process of its mount namespace, in
    # whatever session (a compositor's child that outlived it, orphaned,
    # in a session of its own), the holder last among them.
    local name tree pid
    for name in "${!TREE_PID[@]}"; do
        tree=$(readlink "/proc/${TREE_PID[$name]}/ns/mnt") || continue
        for pid in /proc/[0-9]*; do
            [ "$(readlink "$pid/ns/mnt" 2>/dev/null)" = "$tree" ] && kill -KILL "${pid#/proc/}" 2>/dev/null
        done
    done
    # Compositors that a killed test left running, each in its own session.
    local session
    for session in "$WORK"/session.*; do
        [ -e "$session" ] && kill -KILL -- "-${session##*.}" 2>/dev/null
    done
    if [ -n "$WINESERVER" ] && [ -d "$WINEPREFIX" ]; then
        env -u TMPDIR "$WINESERVER" -k 2>/dev/null
        env -u TMPDIR "$WINESERVER" -w 2>/dev/null
        # Wine's server kept its socket in /tmp/wine-XXXXXX/server-DEV-INODE,
        # named after the prefix's folder: that folder goes too.
        local server
        server=server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")
        for session in /tmp/wine-*/"$server"; do
            [ -d "$session" ] && rm -rf "$session" && rmdir "${session%/*}" 2>/dev/null
        done
    fi
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A private virtual display; sets DISPLAY.
start_xvfb() {
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$WORK/display" \
        >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local tries=0
    until [ -s "$WORK/display" ]; do
        kill -0 "$XVFB_PID" 2>/dev/null || die "Xvfb failed: $(cat "$WORK/xvfb.log")"
        tries=$((tries + 1)); [ $tries -lt 300 ] || die "Xvfb did not start"
        sleep 0.1
    done
    export DISPLAY=":$(head -n1 "$WORK/display")"
}

# Wine's server: on PATH up to Debian 13, only in Wine's own folder in
# unstable.
find_wineserver() {
    local path
    for path in "$(command -v wineserver)" /usr/lib/x86_64-linux-gnu/wine/wineserver \
        /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver; do
        [ -n "$path" ] && [ -x "$path" ] && { echo "$path"; return 0; }
    done
    return 1
}

# A private Wine prefix with its own persistent wineserver.
start_wine() {
    command -v wine >/dev/null || die "wine is not installed"
    WINESERVER=$(find_wineserver) || die "Wine's wineserver is not installed"
    # Wine wants a home even where the caller's environment has none.
    export HOME="${HOME:-$WORK}"
    export WINEPREFIX="$WORK/wineprefix" WINEDEBUG=-all WINEARCH=win64
    # No Mono or Gecko: nothing may be downloaded or asked for.
    export WINEDLLOVERRIDES="mscoree=d;mshtml=d"
    mkdir -p "$WINEPREFIX"
    # Keep the server up between the many short runs of the tests.
    # Wine 10 (Debian 13 and later) aborts ("free(): invalid pointer")
    # where TMPDIR is set: Wine, the tests' too, runs without it.
    local wine
    wine=$(command -v wine)
    mkdir -p "$WORK/wine-bin"
    printf '#!/bin/sh\nexec env -u TMPDIR %s "$@"\n' "$wine" >"$WORK/wine-bin/wine"
    chmod 755 "$WORK/wine-bin/wine"
    export PATH="$WORK/wine-bin:$PATH"
    env -u TMPDIR "$WINESERVER" -p || die "wineserver failed"
    env -u TMPDIR wineboot -i >"$WORK/wineboot.log" 2>&1 ||
        die "wineboot failed: $(tail -5 "$WORK/wineboot.log")"
}
