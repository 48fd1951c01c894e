# The packages the scripts install: on this machine, by its release (HOST,
# which scripts/lib.sh reads before it sources this), and in the trees of
# the releases.

# What the build needs, by the names every release has: Debian's default
# clang, LLVM and lld.
BUILD_PACKAGES="cmake ninja-build g++ pkg-config libgtest-dev python3 libxcb1-dev
  libwayland-dev wayland-protocols libsystemd-dev g++-mingw-w64-i686 lld llvm dpkg-dev file
  strip-nondeterminism"
# Wine for the Windows build's tests. Unstable's wine is the new WoW64,
# which runs a 32-bit exe without any i386 library.
if [ "$HOST" = unstable ]; then
    WINE_PACKAGES="wine wine64"
else
    WINE_PACKAGES="wine wine64 wine32:i386"
fi
# What scripts/run uses: the build, a virtual display, Wine.
RUN_PACKAGES="$BUILD_PACKAGES $WINE_PACKAGES xvfb"
# What scripts/test adds: the peers and window managers the tests start,
# the static checks, the fuzz build, the packages' checks, the compositors
# of this release and the tool that makes the other releases' trees.
# weston's libseat1 wants seatd or logind: libpam-systemd's logind, as on
# any Debian server (and as Debian 12's compositors bring it), so that apt
# does not choose seatd, a seat daemon that would start as a service.
TEST_PACKAGES="$RUN_PACKAGES x11-utils x11-apps xdotool wmctrl jwm pekwm openbox xtrace
  clang libclang-rt-dev clang-tidy cppcheck git time lintian man-db file weston
  libpam-systemd desktop-file-utils dbus-daemon libglib2.0-bin nodejs mmdebstrap
  diffoscope-minimal reprotest faketime disorderfs"
# The X11 window managers of Debian's desktops, with the settings schemas
# that muffin and marco abort without (the daemons themselves never run),
# and others; the X clients the tests give them.
DESKTOP_MANAGERS="xfwm4 muffin marco mutter metacity kwin-x11 openbox
  cinnamon-settings-daemon mate-settings-daemon-common xterm x11-utils xdotool xvfb"
OTHER_MANAGERS="icewm fluxbox fvwm wmaker i3-wm awesome herbstluftwm"
# The programs the order's tests open as a user would: GTK 3 (zenity),
# GTK 4 and Qt 5 through Python (Qt's Wayland platform too), and Xfce's
# panel.
REAL_PROGRAMS="zenity python3-gi gir1.2-gtk-4.0 python3-pyqt5 qtwayland5 xfce4-panel"
# On Debian 12 the desktop tests of Debian 12 run on this machine's own
# compositors and managers; elsewhere in a Debian 12 tree, as those of the
# other releases run in theirs.
if [ "$HOST" = debian12 ]; then
    TEST_PACKAGES="$TEST_PACKAGES sway xwayland kwin-wayland gnome-shell
      $DESKTOP_MANAGERS $OTHER_MANAGERS $REAL_PROGRAMS"
    TREE_RELEASES="debian13 unstable"
else
    TREE_RELEASES="debian12 debian13 unstable"
fi

# The trees of the releases that the desktop tests run in: their
# compositors, the X clients the tests start, and (for Debian 12 and 13)
# what the package for the release is built with. Debian 12 has no labwc.
TREE_COMMON="kwin-wayland xwayland gnome-shell sway dbus dbus-daemon
  libglib2.0-bin xdotool x11-utils python3 util-linux procps libsystemd0"
TREE_RUNTIME="$TREE_COMMON labwc wayfire"
TREE_COMPILE="cmake ninja-build g++ pkg-config libwayland-dev wayland-protocols libxcb1-dev
  libsystemd-dev python3"
TREE_BUILD="$TREE_COMPILE dpkg-dev lintian file desktop-file-utils gzip strip-nondeterminism"
# Every release's static checks run on every host, each in its tree: a
# newer clang-tidy or cppcheck knows checks that an older one does not.
TREE_LINT="$TREE_COMPILE clang-tidy cppcheck"
# The other Wayland desktops that Debian 13 and unstable both have: Phosh's
# phoc (phosh aborts without gnome-settings-daemon-common's schemas),
# Lomiri (its XWayland is its own; it runs on Mir's X11 platform), Mir's
# kiosks and demo shell, Enlightenment, and foot, the terminal they are
# tried with.
TREE_DESKTOPS="phoc phosh gnome-settings-daemon-common lomiri enlightenment foot
  mir-demos mir-x11-kiosk mir-platform-graphics-virtual mir-platform-graphics-x
  mir-platform-rendering-egl-generic mir-platform-input-evdev10"
# Unstable also has the compositors that Debian 13 lacks, GNOME Kiosk,
# which owns GNOME Shell's bus name without being the shell, and Cinnamon,
# whose shell runs nested on Xvfb with the extension made for it.
TREE_OTHERS="cage kylin-wayland-compositor miriway wlmaker gnome-kiosk cinnamon"
declare -A TREE_PACKAGES=([debian12]="$TREE_COMMON $TREE_BUILD $TREE_LINT $DESKTOP_MANAGERS $OTHER_MANAGERS $REAL_PROGRAMS"
                          [debian13]="$TREE_RUNTIME $TREE_BUILD $TREE_LINT $TREE_DESKTOPS $DESKTOP_MANAGERS $REAL_PROGRAMS"
                          [unstable]="$TREE_RUNTIME $TREE_LINT $TREE_DESKTOPS $TREE_OTHERS $DESKTOP_MANAGERS $REAL_PROGRAMS")
