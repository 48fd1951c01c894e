// The user32 calls over GNOME Shell, which gives plain clients no list of
// windows: wintitles' own shell extension, once the user enables it,
// exports one method on the shell's session-bus connection that returns
// the titles, topmost first. They are taken in one call, then listed.
//
// libsystemd's sd-bus makes the call. It is loaded only here, where GNOME
// Shell is found: linking it would load it and its libraries at every
// start, on every desktop.
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <systemd/sd-bus.h>

#include <string>
#include <type_traits>
#include <vector>

#include "desktop.h"
#include "posix.h"
#include "wayland.h"

namespace {

constexpr const char *Shell = "org.gnome.Shell";
constexpr const char *ExtensionPath = "/org/gnome/Shell/Extensions/Wintitles";

// The sd-bus calls used, from the library loaded.
struct {
    decltype(&sd_bus_open_user) open_user;
    decltype(&sd_bus_call_method) call_method;
    decltype(&sd_bus_message_read_strv) read_strv;
    decltype(&sd_bus_message_enter_container) enter_container;
    decltype(&sd_bus_message_exit_container) exit_container;
    decltype(&sd_bus_message_read_basic) read_basic;
    decltype(&sd_bus_message_skip) skip;
    decltype(&sd_bus_message_unref) message_unref;
    decltype(&sd_bus_error_free) error_free;
    decltype(&sd_bus_get_property_string) get_property_string;
} Bus;

bool LoadBus() {
    void *library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    auto load = [library](auto &call, const char *name) {
        call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, name));
        return call != nullptr;
    };
    return load(Bus.open_user, "sd_bus_open_user") &&
           load(Bus.call_method, "sd_bus_call_method") &&
           load(Bus.read_strv, "sd_bus_message_read_strv") &&
           load(Bus.enter_container, "sd_bus_message_enter_container") &&
           load(Bus.exit_container, "sd_bus_message_exit_container") &&
           load(Bus.read_basic, "sd_bus_message_read_basic") &&
           load(Bus.skip, "sd_bus_message_skip") &&
           load(Bus.message_unref, "sd_bus_message_unref") &&
           load(Bus.error_free, "sd_bus_error_free") &&
           load(Bus.get_property_string, "sd_bus_get_property_string");
}

// The connection stays open for the run, like the display's.
sd_bus *Connection;
std::vector<std::string> Titles;

bool Named(const sd_bus_error &error, const char *name) {
    return error.name != nullptr && strcmp(error.name, name) == 0;
}

// A failed call that means the shell or the bus went away meanwhile.
bool Lost(int result, const sd_bus_error &error) {
    return Named(error, SD_BUS_ERROR_NO_REPLY) || Named(error, SD_BUS_ERROR_DISCONNECTED) ||
           (error.name == nullptr && (result == -ECONNRESET || result == -ENOTCONN ||
                                      result == -EPIPE || result == -ETIMEDOUT));
}

std::string ShellVersion;

// The running shell's release, for the hint where the extension does not
// fit it.
void ReadShellVersion(sd_bus *bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    char *version = nullptr;
    if (Bus.get_property_string(bus, Shell, "/org/gnome/Shell", Shell, "ShellVersion", &error,
                                &version) >= 0 &&
        version != nullptr)
        ShellVersion = version;
    free(version);
    Bus.error_free(&error);
}

// The extension's state as the shell's extension system tells it (1 on,
// 2 off, 3 error, 4 out of date, 6 loaded but never turned on, 7 and 8
// being turned off and on, 99 uninstalled): 0 where the shell has not
// loaded it at all, and -1 where there is no extension system: only GNOME
// Shell has one, while other compositors of mutter (GNOME Kiosk) may own
// the shell's bus name too.
double ExtensionState(sd_bus *bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message *info = nullptr;
    double state = 0;
    int result = Bus.call_method(bus, Shell, "/org/gnome/Shell", "org.gnome.Shell.Extensions",
                                 "GetExtensionInfo", &error, &info, "s",
                                 WINTITLES_EXTENSION_UUID);
    bool lost = result < 0 && Lost(result, error);
    Bus.error_free(&error);
    if (lost)
        Fatal("lost the connection to GNOME Shell");
    if (result < 0)
        return -1;
    // a{sv}: the entry "state" holds a double.
    if (Bus.enter_container(info, 'a', "{sv}") > 0) {
        while (Bus.enter_container(info, 'e', "sv") > 0) {
            const char *key = nullptr;
            if (Bus.read_basic(info, 's', static_cast<void *>(&key)) > 0 &&
                strcmp(key, "state") == 0 &&
                Bus.enter_container(info, 'v', "d") > 0) {
                Bus.read_basic(info, 'd', &state);
                Bus.exit_container(info);
            } else {
                Bus.skip(info, "v");
            }
            Bus.exit_container(info);
        }
    }
    Bus.message_unref(info);
    return state;
}

BOOL GnomeEnumWindows(WNDENUMPROC callback, LPARAM value) {
    for (size_t i = 0; i < Titles.size(); i++)
        if (!callback(reinterpret_cast<HWND>(static_cast<uintptr_t>(i + 1)), value))
            break;
    return TRUE;
}

int GnomeGetWindowTextA(HWND window, char *text, int count) {
    size_t index = reinterpret_cast<uintptr_t>(window);
    bool listed = index > 0 && index <= Titles.size();
    return WindowText(text, count, listed ? &Titles[index - 1] : nullptr);
}

const Desktop GnomeDesktop = {GnomeEnumWindows, GnomeGetWindowTextA};

} // namespace

const char *GnomeShellVersion() { return ShellVersion.c_str(); }

const Desktop *ConnectGnome(GnomeAnswer *answer) {
    // mutter offers GTK's own protocol; wlroots and KWin do not.
    if (!OffersGlobal("gtk_shell1")) {
        *answer = GnomeAnswer::NotGnome;
        return nullptr;
    }
    if (!LoadBus()) {
        *answer = GnomeAnswer::NoLibrary;
        return nullptr;
    }
    if (Bus.open_user(&Connection) < 0) {
        *answer = GnomeAnswer::NoShell;
        return nullptr;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message *reply = nullptr;
    int result = Bus.call_method(Connection, Shell, ExtensionPath, WINTITLES_ID ".Titles", "GetTitles",
                                 &error, &reply, "");
    if (result < 0) {
        bool lost = Lost(result, error);
        bool noShell = Named(error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
                       Named(error, SD_BUS_ERROR_NAME_HAS_NO_OWNER);
        Bus.error_free(&error);
        if (lost)
            Fatal("lost the connection to GNOME Shell");
        if (noShell) {
            *answer = GnomeAnswer::NoShell;
            return nullptr;
        }
        // The shell is there, the extension's object is not.
        int state = static_cast<int>(ExtensionState(Connection));
        switch (state) {
        case -1:
            *answer = GnomeAnswer::NotGnome;
            break;
        case 0:
        case 99:
            *answer = GnomeAnswer::NotLoaded;
            break;
        case 2:
        case 6:
        case 7:
            *answer = GnomeAnswer::Disabled;
            break;
        case 3:
            *answer = GnomeAnswer::Failed;
            break;
        case 4:
            ReadShellVersion(Connection);
            *answer = GnomeAnswer::OutOfDate;
            break;
        default:
            *answer = GnomeAnswer::Silent;
            break;
        }
        return nullptr;
    }
    char **titles = nullptr;
    result = Bus.read_strv(reply, &titles);
    Bus.message_unref(reply);
    if (result < 0)
        Fatal("GNOME Shell sent no list of titles");
    for (char **title = titles; title != nullptr && *title != nullptr; title++) {
        Titles.emplace_back(*title);
        free(*title);
    }
    free(static_cast<void *>(titles));
    *answer = GnomeAnswer::Ready;
    return &GnomeDesktop;
}
