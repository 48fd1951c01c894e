#include "platform/desktops/wayland/wayland_library.h"

#include <stdarg.h>
#include <stdio.h>

#include "platform/desktops/messages/desktop_messages.h"

WaylandLibrary WaylandCalls;

namespace {

LoadResult WaylandLoaded;
constexpr LoadedLibrary Wayland = {WAYLAND_LIBRARY,
                                   WAYLAND_CALLS(LOADED_NAME, LOADED_OPTIONAL_NAME),
                                   &WaylandCalls, &WaylandLoaded};
static_assert(sizeof WaylandCalls ==
              (0 WAYLAND_CALLS(LOADED_COUNT, LOADED_COUNT)) * sizeof(void *));

// libwayland's log quotes the compositor (a protocol error's text): each
// line becomes a message of ours, cut to a line and filtered as a peer's.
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
    WaylandCalls.wl_log_set_handler_client(LogLine);
    return true;
}
