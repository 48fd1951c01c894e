// Test fixture: creates Wayland toplevels (xdg-shell, each with a wl_shm
// buffer so that the compositor maps it) as its arguments say, prints
// "ready" once the compositor has them all, and keeps them until standard
// input ends.
//
//   wayland_fixture TOPLEVEL...
//
// TOPLEVEL is title:HEX (the title's bytes in hex), minimized:HEX (one
// that asks to be minimized once mapped), untitled (no title is ever set),
// many:N:HEX (N toplevels with that title), churn:N (N
// toplevels titled "churn", made and destroyed over and over until
// standard input ends), or retitle:N (N toplevels titled "retitle I G",
// I from 0, whose generation G counts up, all retitled at once, over and
// over until standard input ends). Two more ask for the activation of
// toplevels, any client's, through wlroots' list, as a task bar does:
// activate:HEX (the first toplevel of that title, once the fixture's own
// are made), flip:HEX:HEX (those of the two titles in turn, over and over
// until standard input ends).
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <string>
#include <vector>

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include "tests/support/fixture_input.h"

namespace {

constexpr int Width = 32, Height = 32, Stride = Width * 4;

wl_display *Display;
wl_compositor *Compositor;
wl_shm *Shm;
xdg_wm_base *WmBase;
wl_shm_pool *Pool;
// Bound only where a toplevel is to be activated.
bool Activating;
zwlr_foreign_toplevel_manager_v1 *Manager;
wl_seat *Seat;

[[noreturn]] void Die(const char *message, const char *detail = "") {
    fprintf(stderr, "wayland_fixture: %s%s\n", message, detail);
    exit(2);
}

void Roundtrip() {
    if (wl_display_roundtrip(Display) < 0)
        Die("lost the Wayland connection");
}

void OnPing(void *, xdg_wm_base *base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener WmBaseListener = {OnPing};

void OnGlobal(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t) {
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        Compositor = static_cast<wl_compositor *>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        Shm = static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
        WmBase = static_cast<xdg_wm_base *>(
            wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(WmBase, &WmBaseListener, nullptr);
    } else if (Activating && strcmp(interface, wl_seat_interface.name) == 0 && Seat == nullptr) {
        Seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (Activating &&
               strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
        Manager = static_cast<zwlr_foreign_toplevel_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, 1));
    }
}
void OnGlobalRemove(void *, wl_registry *, uint32_t) {}
const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

struct Window {
    wl_surface *surface;
    xdg_surface *shell;
    xdg_toplevel *toplevel;
    wl_buffer *buffer;
};

// The first configure is answered with a buffer: then the window maps.
void OnConfigure(void *data, xdg_surface *shell, uint32_t serial) {
    Window *window = static_cast<Window *>(data);
    xdg_surface_ack_configure(shell, serial);
    wl_surface_attach(window->surface, window->buffer, 0, 0);
    wl_surface_commit(window->surface);
}
const xdg_surface_listener ShellListener = {OnConfigure};

void OnToplevelConfigure(void *, xdg_toplevel *, int32_t, int32_t, wl_array *) {}
void OnToplevelClose(void *, xdg_toplevel *) {}
void OnBounds(void *, xdg_toplevel *, int32_t, int32_t) {}
void OnCapabilities(void *, xdg_toplevel *, wl_array *) {}
const xdg_toplevel_listener ToplevelListener = {OnToplevelConfigure, OnToplevelClose, OnBounds,
                                                OnCapabilities};

// Large requests must wait until the socket takes them.
void WaitWritable() {
    while (wl_display_flush(Display) < 0) {
        struct pollfd out = {wl_display_get_fd(Display), POLLOUT, 0};
        poll(&out, 1, -1);
    }
}

Window *Make(const std::string *title) {
    Window *window = new Window();
    window->surface = wl_compositor_create_surface(Compositor);
    window->shell = xdg_wm_base_get_xdg_surface(WmBase, window->surface);
    xdg_surface_add_listener(window->shell, &ShellListener, window);
    window->toplevel = xdg_surface_get_toplevel(window->shell);
    xdg_toplevel_add_listener(window->toplevel, &ToplevelListener, nullptr);
    if (title != nullptr) {
        WaitWritable();
        xdg_toplevel_set_title(window->toplevel, title->c_str());
    }
    window->buffer = wl_shm_pool_create_buffer(Pool, 0, Width, Height, Stride,
                                               WL_SHM_FORMAT_ARGB8888);
    wl_surface_commit(window->surface);
    return window;
}

void Destroy(Window *window) {
    xdg_toplevel_destroy(window->toplevel);
    xdg_surface_destroy(window->shell);
    wl_surface_destroy(window->surface);
    wl_buffer_destroy(window->buffer);
    delete window;
}

// The toplevels of wlroots' list, for those that ask for an activation.
struct Listed {
    std::string title;
    zwlr_foreign_toplevel_handle_v1 *handle;
    bool closed = false;
};
std::vector<Listed *> Toplevels;

void OnTitle(void *data, zwlr_foreign_toplevel_handle_v1 *, const char *title) {
    static_cast<Listed *>(data)->title = title;
}
void OnClosed(void *data, zwlr_foreign_toplevel_handle_v1 *) {
    static_cast<Listed *>(data)->closed = true;
}
template <typename... Args> void Ignore(Args...) {}
const zwlr_foreign_toplevel_handle_v1_listener HandleListener = {
    OnTitle, Ignore, Ignore, Ignore, Ignore, Ignore, OnClosed, Ignore};

void OnToplevel(void *, zwlr_foreign_toplevel_manager_v1 *,
                zwlr_foreign_toplevel_handle_v1 *handle) {
    Toplevels.push_back(new Listed{std::string(), handle});
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &HandleListener, Toplevels.back());
}
void OnFinished(void *, zwlr_foreign_toplevel_manager_v1 *) { Die("wlroots' list finished"); }
const zwlr_foreign_toplevel_manager_v1_listener ManagerListener = {OnToplevel, OnFinished};

void Activate(const std::string &title) {
    for (Listed *toplevel : Toplevels)
        if (!toplevel->closed && toplevel->title == title) {
            zwlr_foreign_toplevel_handle_v1_activate(toplevel->handle, Seat);
            Roundtrip();
            return;
        }
    Die("no toplevel to activate is titled ", title.c_str());
}

// Whether standard input has ended, waiting at most timeout ms, and
// reading the compositor's events meanwhile: a focus that moves as fast as
// it can brings configures enough to overflow the socket in 100 ms.
bool InputEndedReading(int timeout) {
    while (wl_display_prepare_read(Display) != 0)
        if (wl_display_dispatch_pending(Display) < 0)
            Die("lost the Wayland connection");
    wl_display_flush(Display);
    struct pollfd ready[2] = {{0, POLLIN, 0}, {wl_display_get_fd(Display), POLLIN, 0}};
    poll(ready, 2, timeout);
    if ((ready[1].revents & POLLIN) == 0)
        wl_display_cancel_read(Display);
    else if (wl_display_read_events(Display) < 0)
        Die("lost the Wayland connection");
    if (wl_display_dispatch_pending(Display) < 0)
        Die("lost the Wayland connection");
    return ready[0].revents != 0 && InputEnded(0);
}

std::string HexBytes(const char *hex) {
    std::string bytes;
    if (!::FromHex(hex, bytes))
        Die("bad hex: ", hex);
    return bytes;
}


} // namespace

int main(int argc, char **argv) {
    Display = wl_display_connect(nullptr);
    if (Display == nullptr)
        Die("cannot connect to the compositor");
    for (int i = 1; i < argc; i++)
        Activating = Activating || strncmp(argv[i], "activate:", 9) == 0 ||
                     strncmp(argv[i], "flip:", 5) == 0;
    wl_registry_add_listener(wl_display_get_registry(Display), &RegistryListener, nullptr);
    Roundtrip();
    if (Compositor == nullptr || Shm == nullptr || WmBase == nullptr)
        Die("the compositor lacks wl_compositor, wl_shm or xdg_wm_base");
    if (Activating && (Manager == nullptr || Seat == nullptr))
        Die("the compositor lacks zwlr_foreign_toplevel_manager_v1 or wl_seat");
    if (Manager != nullptr)
        zwlr_foreign_toplevel_manager_v1_add_listener(Manager, &ManagerListener, nullptr);
    int memory = memfd_create("wayland_fixture", 0);
    if (memory < 0 || ftruncate(memory, Stride * Height) != 0)
        Die("cannot make the buffer");
    Pool = wl_shm_create_pool(Shm, memory, Stride * Height);

    int made = 0, churn = 0;
    std::vector<Window *> windows, minimized, retitled;
    std::vector<std::string> activated, flipped;
    auto add = [&](const std::string *title) {
        windows.push_back(Make(title));
        // libwayland drops a connection whose buffer overflows: settle
        // every hundred windows.
        if (++made % 100 == 0)
            Roundtrip();
    };
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "untitled") {
            add(nullptr);
        } else if (arg.rfind("title:", 0) == 0) {
            std::string title = HexBytes(arg.c_str() + 6);
            add(&title);
        } else if (arg.rfind("minimized:", 0) == 0) {
            std::string title = HexBytes(arg.c_str() + 10);
            add(&title);
            minimized.push_back(windows.back());
        } else if (arg.rfind("many:", 0) == 0) {
            size_t colon = arg.find(':', 5);
            if (colon == std::string::npos)
                Die("bad toplevel: ", argv[i]);
            std::string title = HexBytes(arg.c_str() + colon + 1);
            // The compositor's events are read every 50 toplevels: unread,
            // those of a burst outgrow the socket, and the compositor drops
            // the client.
            for (int n = atoi(arg.c_str() + 5), made = 1; n > 0; n--, made++) {
                add(&title);
                if (made % 50 == 0)
                    Roundtrip();
            }
        } else if (arg.rfind("activate:", 0) == 0) {
            activated.push_back(HexBytes(arg.c_str() + 9));
        } else if (arg.rfind("flip:", 0) == 0) {
            size_t colon = arg.find(':', 5);
            if (colon == std::string::npos)
                Die("bad toplevel: ", argv[i]);
            flipped = {HexBytes(arg.substr(5, colon - 5).c_str()),
                       HexBytes(arg.c_str() + colon + 1)};
        } else if (arg.rfind("churn:", 0) == 0) {
            churn = atoi(arg.c_str() + 6);
        } else if (arg.rfind("retitle:", 0) == 0) {
            for (int n = atoi(arg.c_str() + 8), i = 0; i < n; i++) {
                std::string title = "retitle " + std::to_string(i) + " 0";
                add(&title);
                retitled.push_back(windows.back());
            }
        } else {
            Die("unknown toplevel: ", argv[i]);
        }
    }
    // The configures are answered, then the buffers committed.
    Roundtrip();
    Roundtrip();
    for (Window *window : minimized)
        xdg_toplevel_set_minimized(window->toplevel);
    Roundtrip();
    for (const std::string &title : activated)
        Activate(title);
    printf("ready\n");
    fflush(stdout);
    const std::string churned = "churn";
    std::vector<Window *> coming;
    bool busy = churn > 0 || !retitled.empty() || !flipped.empty();
    for (long generation = 1; !InputEndedReading(busy ? 0 : 100); generation++) {
        if (wl_display_dispatch_pending(Display) < 0 || wl_display_flush(Display) < 0)
            Die("lost the Wayland connection");
        if (!flipped.empty())
            Activate(flipped[generation % 2]);
        for (size_t i = 0; i < retitled.size(); i++) {
            std::string title = "retitle " + std::to_string(i) + " " + std::to_string(generation);
            xdg_toplevel_set_title(retitled[i]->toplevel, title.c_str());
        }
        if (churn == 0) {
            Roundtrip();
            continue;
        }
        for (int n = 0; n < churn; n++)
            coming.push_back(Make(&churned));
        Roundtrip();
        for (Window *window : coming)
            Destroy(window);
        coming.clear();
        Roundtrip();
    }
    for (Window *window : windows)
        Destroy(window);
    Roundtrip();
    return 0;
}
