#include "platform/desktops/wayland/wayland-client.h"

#include <stdarg.h>
#include <stdio.h>

#include "platform/desktops/messages/desktop_messages.h"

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

// libwayland writes its own log to standard error as it is, and it quotes
// the compositor (a protocol error's text): each of its lines is written
// as a message of ours instead, cut to a line's worth and shown as a
// peer's text is, one line each (a line end inside it shown as '?').
void LogLine(const char *format, va_list arguments) {
    char line[256];
    int length = vsnprintf(line, sizeof line, format, arguments);
    if (length < 0)
        return;
    size_t end = static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length)
                                                            : sizeof line - 1;
    if (end > 0 && line[end - 1] == '\n')
        line[end - 1] = 0;
    Warn(Warning::WaylandLog, {{"line", line}});
}

} // namespace

bool LoadWayland() {
    if (!Load(Wayland))
        return false;
    wl_log_set_handler_client(LogLine);
    return true;
}
