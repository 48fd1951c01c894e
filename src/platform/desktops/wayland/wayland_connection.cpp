#include "platform/desktops/wayland/wayland.h"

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
#include "platform/desktops/sides.h"
#include "platform/os/posix/posix.h"
#include "platform/desktops/window_handles.h"

namespace {

wl_display *WaylandDisplay;

// The globals that a side binds or asks about, in the order of the
// table; every other global is counted, but nothing of it is kept, so
// that what a compositor offers costs no memory however long its names.
constexpr const char *Asked[] = {
    "zwlr_foreign_toplevel_manager_v1", "ext_foreign_toplevel_list_v1",
    "org_kde_plasma_window_management", "org_kde_plasma_virtual_desktop_management",
    GnomeShellGlobal,
};
constexpr size_t AskedCount = sizeof Asked / sizeof *Asked;

// The first global offered of each interface asked about; version 0 where
// none is (a global offered at version 0 is of no use either).
struct Global {
    uint32_t name, version;
};

wl_registry *Registry;
Global Globals[AskedCount];
size_t Offered;

void OnGlobal(void *, wl_registry *, uint32_t name, const char *interface, uint32_t version) {
    // No desktop has a fraction of this many: the count bounds the work
    // of a compositor that would offer globals without end.
    if (++Offered > MaxWaylandObjects)
        Fatal(Fault::TooManyGlobals);
    for (size_t i = 0; i < AskedCount; i++)
        if (Globals[i].version == 0 && strcmp(interface, Asked[i]) == 0)
            Globals[i] = {name, version};
}

void OnGlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

// The global offered of an interface asked about; NULL where none is.
const Global *Find(const char *interface) {
    for (size_t i = 0; i < AskedCount; i++)
        if (strcmp(interface, Asked[i]) == 0)
            return Globals[i].version != 0 ? &Globals[i] : nullptr;
    return nullptr;
}

// Whether the waits are over: the deadline passed, or a side stopped them
// (StopWaylandWaits).
bool Stopped;

enum class Flow { Went, Lost, Late };

// Sends what is queued, waits for events (where wait, up to the deadline)
// and dispatches what came.
// The clock is read only where nothing is there to read, and every 64th
// read besides, so that a compositor that never pauses still meets the
// deadline: a burst of events costs no more calls than it did.
// libwayland's own wait does not end where a compositor goes in the middle
// of a message: it waits on for the rest of it, reading nothing, for ever.
// So a connection hung up with nothing more to read is taken as gone here.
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
    // Where the socket is full, wait until it takes more, reading meanwhile:
    // the compositor may be waiting for us to read.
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

// A round trip's answer: whether it came, and what to do at once then.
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

// One round trip: Went where it ended, else why not. A round trip cut
// short leaves its callback to a compositor that may answer it yet, so
// what it sets outlives the call; no later round trip waits on it.
Flow Roundtrip(void (*then)() = nullptr) {
    static Answer answer;
    answer = {false, then};
    if (Stopped)
        return Flow::Late;
    wl_callback *callback = wl_display_sync(WaylandDisplay);
    wl_callback_add_listener(callback, &DoneListener, &answer);
    while (!answer.done) {
        Flow flow = Dispatch(true);
        // Once late, no later round trip waits either.
        Stopped = Stopped || flow == Flow::Late;
        if (flow != Flow::Went)
            return flow;
        if (Stopped)
            return Flow::Late;
    }
    return Flow::Went;
}

// The compositor's socket, as libwayland finds it from WAYLAND_DISPLAY,
// connected by the deadline; -1 where none answers there. libwayland's
// own connect waits for as long as a compositor that no longer takes
// connections lets its queue of them stay full; this one tries again
// every 10 ms until the deadline.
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
    // libwayland reads and writes without waiting whatever the mode; its
    // own socket is a blocking one.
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
    // A name that is not a path is looked for in XDG_RUNTIME_DIR; without
    // one libwayland would print its own complaint before ours.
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
    // A compositor that sends faster than its events are taken in would
    // otherwise grow the buffer they wait in for as long as it goes on; a
    // message is at most 4 KiB, so this holds a round trip's worth.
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

void LostWayland() { Fatal(Fault::LostWayland); }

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

bool TakeWaylandPending() { return !Stopped && Dispatch(false) == Flow::Went; }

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
