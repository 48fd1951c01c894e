# Shared by scripts/run and scripts/test: installs what is missing and
# starts a private X display and Wine prefix, cleaned up on exit.

PACKAGES="cmake ninja-build g++ libgtest-dev python3 g++-mingw-w64-i686
  wine wine64 wine32:i386 xvfb libxcb1-dev x11-utils x11-apps xdotool wmctrl jwm pekwm
  clang-14 libclang-rt-14-dev clang-tidy cppcheck git time lintian man-db dpkg-dev
  pkg-config libwayland-dev wayland-protocols sway weston xwayland lld llvm-14
  plasma-wayland-protocols kwin-wayland desktop-file-utils
  libsystemd-dev gnome-shell dbus-daemon libglib2.0-bin nodejs"

die() { echo "$0: $*" >&2; exit 1; }

install_missing() {
    local missing=() pkg
    for pkg in $PACKAGES; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed" ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    [ "$(id -u)" -eq 0 ] || die "missing packages (run as root to install): ${missing[*]}"
    echo "installing: ${missing[*]}"
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
    apt-get update -qq || die "apt-get update failed"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null ||
        die "could not install: ${missing[*]}"
}

# The XML of the wlroots protocols, from Debian's librust-wayland-protocols-dev:
# unpacked into build/protocols, not installed, where it is not already there.
fetch_protocols() {
    local xml=wlr-protocols/unstable/wlr-foreign-toplevel-management-unstable-v1.xml
    compgen -G "/usr/share/cargo/registry/wayland-protocols-*/$xml" >/dev/null && return 0
    compgen -G "build/protocols/usr/share/cargo/registry/wayland-protocols-*/$xml" >/dev/null &&
        return 0
    echo "fetching the wlroots protocols (librust-wayland-protocols-dev)"
    local folder
    folder=$(mktemp -d "$WORK/protocols.XXXXXX")
    # apt-get download as root works from a folder its _apt user may write.
    chmod 777 "$folder"
    (cd "$folder" && apt-get download -qq librust-wayland-protocols-dev 2>/dev/null) ||
        { apt-get update -qq && (cd "$folder" && apt-get download -qq librust-wayland-protocols-dev); } ||
        die "could not download librust-wayland-protocols-dev"
    mkdir -p build/protocols
    dpkg-deb -x "$folder"/librust-wayland-protocols-dev_*.deb build/protocols ||
        die "could not unpack librust-wayland-protocols-dev"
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
XVFB_PID=
cleanup() {
    # Compositors that a killed test left running, each in its own session.
    local session
    for session in "$WORK"/session.*; do
        [ -e "$session" ] && kill -KILL -- "-${session##*.}" 2>/dev/null
    done
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        wineserver -k 2>/dev/null
        wineserver -w 2>/dev/null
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

# A private Wine prefix with its own persistent wineserver.
start_wine() {
    # Wine wants a home even where the caller's environment has none.
    export HOME="${HOME:-$WORK}"
    export WINEPREFIX="$WORK/wineprefix" WINEDEBUG=-all WINEARCH=win64
    # No Mono or Gecko: nothing may be downloaded or asked for.
    export WINEDLLOVERRIDES="mscoree=d;mshtml=d"
    mkdir -p "$WINEPREFIX"
    # Keep the server up between the many short runs of the tests.
    wineserver -p || die "wineserver failed"
    wineboot -i >"$WORK/wineboot.log" 2>&1 || die "wineboot failed: $(tail -5 "$WORK/wineboot.log")"
}
