// What became of the connection to the compositor, for the choice, apart
// from libwayland.
#pragma once

enum class WaylandAnswer {
    NotSet,       // neither WAYLAND_DISPLAY nor WAYLAND_SOCKET is set
    NoLibrary,    // libwayland-client cannot be loaded
    NoRuntimeDir, // WAYLAND_DISPLAY is a name, but XDG_RUNTIME_DIR is unset
    Unreachable,  // no compositor answers there
    Connected,    // connected, and the globals are known
};
