#include "platform/desktops/wayland/wayland_connection.h"

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

#include "platform/desktops/deadline/deadline.h"
#include "platform/desktops/gnome/shell_extension.h"
#include "platform/os/posix/posix.h"
#include "platform/desktops/window_handles.h"

namespace {

wl_display *WaylandDisplay;

// The globals a side binds or asks about; others are only counted.
constexpr const char *Asked[] = {
    "zwlr_foreign_toplevel_manager_v1", "ext_foreign_toplevel_list_v1",
    "org_kde_plasma_window_management", "org_kde_plasma_virtual_desktop_management",
    GnomeShellGlobal,
};
constexpr size_t AskedCount = sizeof Asked / sizeof *Asked;

// The first offered of each asked about; version 0 where none is.
struct Global {
    uint32_t name, version;
};

wl_registry *Registry;
Global Globals[AskedCount];
size_t Offered;

void OnGlobal(void *, wl_registry *, uint32_t name, const char *interface, uint32_t version) {
    if (++Offered > MaxKeptObjects)
        Fatal(Fault::TooManyGlobals);
    for (size_t i = 0; i < AskedCount; i++)
        if (Globals[i].version == 0 && strcmp(interface, Asked[i]) == 0)
            Globals[i] = {name, version};
}

void OnGlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

const Global *Find(const char *interface) {
    for (size_t i = 0; i < AskedCount; i++)
        if (strcmp(interface, Asked[i]) == 0)
            return Globals[i].version != 0 ? &Globals[i] : nullptr;
    return nullptr;
}

// The deadline passed, or a side stopped the waits.
bool Stopped;

enum class Flow { Went, Lost, Late };

// Sends, waits for events (where wait, to the deadline) and dispatches them.
// The clock is read only where nothing came, and every 64th read.
// libwayland waits for ever for the rest of a message that a compositor
// hung up in: a hang-up with nothing more to read is taken as gone here.
Flow Dispatch(bool wait) {
    static unsigned reads;
    wl_display *display = WaylandDisplay;
    while (wl_display_prepare_read(display) != 0)
        if (wl_display_dispatch_pending(display) < 0)
            return Flow::Lost;
    int flushed = wl_display_flush(display);
    if (flushed < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        return Flow::Lost;
    }
    // A full socket is waited on while reading: the compositor may wait for us.
    int fd = wl_display_get_fd(display);
    struct pollfd ready = {fd, static_cast<short>(POLLIN | (flushed < 0 ? POLLOUT : 0)), 0};
    int polled, timeout = 0;
    for (;;) {
        polled = poll(&ready, 1, timeout);
        if (polled < 0 && errno == EINTR)
            continue;
        if (!wait || polled < 0 || (polled > 0 && ++reads % 64 != 0))
            break;
        int left = MillisecondsLeft();
        if (left == 0) {
            wl_display_cancel_read(display);
            return Flow::Late;
        }
        if (polled > 0)
            break;
        timeout = left;
    }
    if (polled < 0 || (ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        wl_display_cancel_read(display);
        return polled < 0 ? Flow::Lost : Flow::Went;
    }
    if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
        return Flow::Lost;
    char byte;
    return (ready.revents & (POLLHUP | POLLERR)) == 0 ||
                   recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0
               ? Flow::Went
               : Flow::Lost;
}

struct Answer {
    bool done;
    void (*then)();
};

void OnDone(void *data, wl_callback *callback, uint32_t) {
    auto *answer = static_cast<Answer *>(data);
    answer->done = true;
    if (answer->then != nullptr)
        answer->then();
    wl_callback_destroy(callback);
}

const wl_callback_listener DoneListener = {OnDone};

[[noreturn]] void LostWayland() { Fatal(Fault::LostWayland); }

// Without waiting, so that a window closed during the listing is seen closed.
bool TakeWaylandPending() { return !Stopped && Dispatch(false) == Flow::Went; }

// A round trip cut short leaves its callback to a compositor that may answer
// yet, so the answer outlives the call.
Flow Roundtrip(void (*then)() = nullptr) {
    static Answer answer;
    answer = {false, then};
    if (Stopped)
        return Flow::Late;
    wl_callback *callback = wl_display_sync(WaylandDisplay);
    wl_callback_add_listener(callback, &DoneListener, &answer);
    while (!answer.done) {
        Flow flow = Dispatch(true);
        Stopped = Stopped || flow == Flow::Late;
        if (flow != Flow::Went)
            return flow;
        if (Stopped)
            return Flow::Late;
    }
    return Flow::Went;
}

// libwayland's own connect waits as long as a compositor leaves its queue of
// connections full; this one retries every 10 ms until the deadline.
int ConnectSocket(const char *name, const char *runtime) {
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::string path = *name == '/' ? std::string(name) : std::string(runtime) + "/" + name;
    if (path.size() >= sizeof address.sun_path)
        return -1;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    int connected;
    while ((connected = connect(fd, reinterpret_cast<const sockaddr *>(&address),
                                sizeof address)) < 0 &&
           (errno == EINTR || errno == EAGAIN)) {
        if (errno == EAGAIN && DeadlinePassed())
            LateWayland();
        if (errno == EAGAIN)
            poll(nullptr, 0, 10);
    }
    // Blocking, as libwayland's own is (it never waits on it either way).
    if (connected < 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

WaylandAnswer ConnectWayland() {
    const char *name = SetVariable("WAYLAND_DISPLAY");
    const char *socket = SetVariable("WAYLAND_SOCKET");
    if (name == nullptr && socket == nullptr)
        return WaylandAnswer::NotSet;
    // Without XDG_RUNTIME_DIR libwayland would print its own complaint.
    const char *runtime = SetVariable("XDG_RUNTIME_DIR");
    if (socket == nullptr && *name != '/' && (runtime == nullptr || *runtime != '/'))
        return WaylandAnswer::NoRuntimeDir;
    if (!LoadWayland())
        return WaylandAnswer::NoLibrary;
    if (socket != nullptr) {
        WaylandDisplay = wl_display_connect(nullptr);  // takes the connection handed over
    } else {
        int fd = ConnectSocket(name, runtime);
        WaylandDisplay = fd >= 0 ? wl_display_connect_to_fd(fd) : nullptr;
        if (fd >= 0 && WaylandDisplay == nullptr)
            close(fd);
    }
    if (WaylandDisplay == nullptr)
        return WaylandAnswer::Unreachable;
    // Else a compositor sending faster than it is read grows the buffer
    // without end; 64 KiB holds a round trip's worth of 4 KiB messages.
    if (WaylandCalls.wl_display_set_max_buffer_size != nullptr)
        WaylandCalls.wl_display_set_max_buffer_size(WaylandDisplay, size_t{64} << 10);
    Registry = wl_display_get_registry(WaylandDisplay);
    wl_registry_add_listener(Registry, &RegistryListener, nullptr);
    Flow flow = Roundtrip();
    if (flow == Flow::Late)
        LateWayland();
    if (flow == Flow::Lost) {
        DisconnectWayland();
        return WaylandAnswer::Unreachable;
    }
    return WaylandAnswer::Connected;
}

void DisconnectWayland() {
    wl_display_disconnect(WaylandDisplay);
    WaylandDisplay = nullptr;
}

void *BindGlobal(const wl_interface *interface, uint32_t lowest, uint32_t highest) {
    const Global *global = Find(interface->name);
    if (global == nullptr || global->version < lowest)
        return nullptr;
    return wl_registry_bind(Registry, global->name, interface,
                            global->version < highest ? global->version : highest);
}

bool OffersGlobal(const char *interface) { return Find(interface) != nullptr; }

uint32_t OfferedVersion(const char *interface) {
    const Global *global = Find(interface);
    return global != nullptr ? global->version : 0;
}

void LateWayland() { Fatal(Fault::LateWayland); }

bool WaylandRoundtrip(void (*then)()) {
    Flow flow = Roundtrip(then);
    if (flow == Flow::Lost)
        LostWayland();
    return flow == Flow::Went;
}

bool WaylandWait() {
    if (Stopped)
        return false;
    Flow flow = Dispatch(true);
    if (flow == Flow::Lost)
        LostWayland();
    Stopped = Stopped || flow == Flow::Late;
    return !Stopped;
}

void StopWaylandWaits() { Stopped = true; }

BOOL EnumListInHand(size_t count, size_t (*at)(size_t n), bool (*closed)(size_t index),
                    WNDENUMPROC callback, LPARAM value) {
    bool listening = true;
    for (size_t n = 0; n < count; n++) {
        if (n % 64 == 0 && listening)
            listening = TakeWaylandPending();
        size_t index = at(n);
        if (closed(index))
            continue;
        if (!callback(IndexHandle(index), value))
            break;
    }
    return TRUE;
}
