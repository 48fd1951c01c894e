#include "platform/desktops/wayland/wayland-client.h"

WaylandLibrary WaylandCalls;

namespace {

// Only names are taken of the list here, which the macros above leave
// alone.
LoadResult WaylandLoaded;
constexpr LoadedLibrary Wayland = {WAYLAND_LIBRARY,
                                   WAYLAND_CALLS(LOADED_NAME, LOADED_OPTIONAL_NAME),
                                   &WaylandCalls, &WaylandLoaded};
static_assert(sizeof WaylandCalls ==
              (0 WAYLAND_CALLS(LOADED_COUNT, LOADED_COUNT)) * sizeof(void *));

} // namespace

bool LoadWayland() { return Load(Wayland); }
