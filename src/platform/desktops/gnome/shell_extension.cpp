// The user32 calls over GNOME Shell, which gives plain clients no list of
// windows: wintitles' own shell extension, once the user enables it,
// exports one method on the shell's session-bus connection that returns
// the titles, topmost first, to the installed wintitles only. They are
// taken in one call, read one at a time within bounds, then listed.
// Cinnamon, whose compositor muffin is mutter's fork, carries the same
// extension under its own bus name and path: it is asked where the bus has
// no GNOME Shell, by the same code.
//
// libsystemd's sd-bus makes the call. It is loaded only here, where GNOME
// Shell is found: linking it would load it and its libraries at every
// start, on every desktop. Where XDG_CURRENT_DESKTOP names GNOME, the call
// goes out before the compositor is asked who it is (StartGnomeCall), and
// the shell works on it meanwhile; the compositor's answer still decides,
// and the call is dropped where it is not GNOME Shell.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <string>
#include <vector>

#include "platform/desktops/deadline/deadline.h"
#include "platform/desktops/sides.h"
#include "platform/os/posix/loader.h"
#include "platform/os/posix/posix.h"
#include "platform/desktops/titles/title_text.h"
#include "platform/os/posix/window_handles.h"

namespace {

// A shell that carries the extension: the name its connection owns on the
// session bus, where the extension exports its object, and its name in
// the lines.
struct Shell {
    const char *bus;
    const char *path;
    const char *shown;
};
constexpr Shell Gnome = {"org.gnome.Shell", WINTITLES_GNOME_PATH, "GNOME Shell"};
constexpr Shell Cinnamon = {"org.Cinnamon", WINTITLES_CINNAMON_PATH, "Cinnamon"};
// The one asked: GNOME Shell first, as the early call is made to it.
const Shell *Asked = &Gnome;

// Ends the run with a fault that names the shell asked.
[[noreturn]] void ShellFault(Fault id) { Fatal(id, {{"shell", Asked->shown}}); }

// A shell that does not answer a call within this long is taken as hung:
// as long as a listing over Wayland may take.
constexpr uint64_t CallTimeoutSeconds = Decimal(DEADLINE_SECONDS);

// A reply is read within these bounds, so that a broken or hostile one
// costs no more than a listing of that many windows: each title is read up
// to a Wayland message's worth (4 KiB), as a compositor's would be.
constexpr size_t TitleBytes = 4096;
// As many titles are kept as a compositor's toplevels.
constexpr size_t MaxTitles = Decimal(MAX_WAYLAND_OBJECTS);
constexpr size_t MaxKeptBytes = Decimal(GNOME_MOST_MIB) << 20;

constexpr size_t MostPathShown = 256;
// The shell's release, as shown in the hint where the extension does not
// fit it: "43.9" or "48.rc", a line's worth at most whatever it sent.
constexpr size_t MostVersionShown = 64;

// The sd-bus calls used, from the library loaded, each under a short name
// of ours.
#define BUS_CALLS(CALL)                                                                            \
    CALL(open_user, sd_bus_open_user)                                                              \
    CALL(set_method_call_timeout, sd_bus_set_method_call_timeout)                                  \
    CALL(call_method, sd_bus_call_method)                                                          \
    CALL(enter_container, sd_bus_message_enter_container)                                          \
    CALL(exit_container, sd_bus_message_exit_container)                                            \
    CALL(read_basic, sd_bus_message_read_basic)                                                    \
    CALL(skip, sd_bus_message_skip)                                                                \
    CALL(message_unref, sd_bus_message_unref)                                                      \
    CALL(error_free, sd_bus_error_free)                                                            \
    CALL(get_property_string, sd_bus_get_property_string)                                          \
    CALL(new_method_call, sd_bus_message_new_method_call)                                          \
    CALL(call_async, sd_bus_call_async)                                                            \
    CALL(process, sd_bus_process)                                                                  \
    CALL(wait, sd_bus_wait)                                                                        \
    CALL(get_n_queued_write, sd_bus_get_n_queued_write)                                            \
    CALL(message_ref, sd_bus_message_ref)                                                          \
    CALL(is_method_error, sd_bus_message_is_method_error)                                          \
    CALL(get_error, sd_bus_message_get_error)                                                      \
    CALL(get_errno, sd_bus_message_get_errno)                                                      \
    CALL(error_copy, sd_bus_error_copy)                                                            \
    CALL(slot_unref, sd_bus_slot_unref)                                                            \
    CALL(close_unref, sd_bus_close_unref)

struct {
    BUS_CALLS(LOADED_MEMBER_POINTER)
} Bus;
static_assert(sizeof Bus == (0 BUS_CALLS(LOADED_COUNT)) * sizeof(void *));

LoadResult BusLoaded;
constexpr LoadedLibrary Systemd = {SYSTEMD_LIBRARY, BUS_CALLS(LOADED_MEMBER_NAME), &Bus,
                                   &BusLoaded};

bool LoadBus() { return Load(Systemd); }

// The connection stays open for the run, like the display's.
sd_bus *Connection;
std::vector<std::string> Titles;
// Why the titles kept are not all that the shell sent, where they are not.
Fault Capped;
bool IsCapped;
// Where the extension expects the installed wintitles, as its refusal
// says; "" where it did not say.
std::string ExpectedProgram;

bool Named(const sd_bus_error &error, const char *name) {
    return error.name != nullptr && strcmp(error.name, name) == 0;
}

// A failed call that means the shell or the bus went away meanwhile.
bool Lost(int result, const sd_bus_error &error) {
    return Named(error, SD_BUS_ERROR_NO_REPLY) || Named(error, SD_BUS_ERROR_DISCONNECTED) ||
           (error.name == nullptr &&
            (result == -ECONNRESET || result == -ENOTCONN || result == -EPIPE));
}

// A call that the shell did not answer in time.
bool Late(int result, const sd_bus_error &error) {
    return result == -ETIMEDOUT && !Named(error, SD_BUS_ERROR_NO_REPLY);
}

// Ends the run where a failed call means no answer will come; frees the
// error otherwise.
void EndIfGone(int result, sd_bus_error &error) {
    bool lost = Lost(result, error), late = Late(result, error);
    Bus.error_free(&error);
    if (lost)
        ShellFault(Fault::LostShell);
    if (late)
        ShellFault(Fault::LateShell);
}

// The path that the extension's refusal carries, shown printable whatever
// the shell sent, and cut to a line's worth.
void KeepExpectedProgram(const sd_bus_error &error) {
    if (error.message == nullptr)
        return;
    KeepTitle(ExpectedProgram, error.message, MostPathShown);
    ShowOnErrors(ExpectedProgram.data(), ExpectedProgram.size());
}

// The titles of the reply, one at a time (an array read whole would cost
// its every string twice over before any is cut), each cut as a title is,
// up to the bounds above.
bool ReadTitles(sd_bus_message *reply) {
    if (Bus.enter_container(reply, 'a', "s") <= 0)
        return false;
    size_t kept = 0;
    for (;;) {
        const char *title = nullptr;
        int result = Bus.read_basic(reply, 's', static_cast<void *>(&title));
        if (result < 0)
            return false;
        if (result == 0)
            return true;
        if (Titles.size() == MaxTitles) {
            Capped = Fault::TooManyTitles;
            IsCapped = true;
            return true;
        }
        std::string &keptTitle = Titles.emplace_back();
        KeepTitle(keptTitle, title, TitleBytes);
        keptTitle.shrink_to_fit();
        kept += keptTitle.size();
        if (kept > MaxKeptBytes) {
            Titles.pop_back();
            Capped = Fault::TooManyTitleBytes;
            IsCapped = true;
            return true;
        }
    }
}

std::string ShellVersion;

// The running shell's release, for the hint where the extension does not
// fit it, printable and cut as the expected path is.
void ReadShellVersion(sd_bus *bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    char *version = nullptr;
    if (Bus.get_property_string(bus, Gnome.bus, "/org/gnome/Shell", Gnome.bus, "ShellVersion",
                                &error, &version) >= 0 &&
        version != nullptr) {
        KeepTitle(ShellVersion, version, MostVersionShown);
        ShowOnErrors(ShellVersion.data(), ShellVersion.size());
    }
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
    int result = Bus.call_method(bus, Gnome.bus, "/org/gnome/Shell", "org.gnome.Shell.Extensions",
                                 "GetExtensionInfo", &error, &info, "s",
                                 WINTITLES_EXTENSION_UUID);
    EndIfGone(result, error);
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

// The state as a whole number to tell its cases apart; any value that is
// not one (NaN, infinities, fractions, values no int holds) is none of
// them, and is taken as a state not known.
int StateCode(double state) {
    if (!(state >= -1 && state <= 1000) || state != static_cast<double>(static_cast<int>(state)))
        return 1000;
    return static_cast<int>(state);
}

// The call of GetTitles made early (StartGnomeCall): its slot while the
// reply is awaited, and the reply once it has come.
sd_bus_slot *EarlyCall;
sd_bus_message *EarlyReply;
uint64_t EarlyDeadline;  // microseconds, CLOCK_MONOTONIC

// How long the early call may take to go out before the compositor is
// asked: the bus daemon answers the handshake in well under a millisecond,
// and one that does not costs another desktop no more than this.
constexpr uint64_t EarlySendMicroseconds = 25000;

uint64_t Now() {
    timespec now{};
    // The monotonic clock is always there: the call cannot fail.
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
}

int OnEarlyReply(sd_bus_message *reply, void *, sd_bus_error *) {
    EarlyReply = Bus.message_ref(reply);
    return 1;
}

void OpenBus() {
    if (Bus.open_user(&Connection) < 0) {
        Connection = nullptr;
        return;
    }
    Bus.set_method_call_timeout(Connection, CallTimeoutSeconds * 1000000);
}

// Drops the early call and its connection, so that a later call starts
// afresh; nothing is flushed, which a bus that never answers would hold up.
void DropEarlyCall() {
    if (EarlyCall != nullptr)
        Bus.slot_unref(EarlyCall);
    EarlyCall = nullptr;
    Connection = Bus.close_unref(Connection);
}

// GetTitles as sd_bus_call_method makes it: the result (negative where it
// failed, with error set) and the reply. The early call's reply is awaited
// up to the same deadline, timed from when it was made; sd-bus's own,
// later, would call a late shell a lost one.
int GetTitles(sd_bus_error *error, sd_bus_message **reply) {
    if (EarlyCall == nullptr)
        return Bus.call_method(Connection, Asked->bus, Asked->path, WINTITLES_ID ".Titles",
                               "GetTitles", error, reply, "");
    while (EarlyReply == nullptr) {
        int result = Bus.process(Connection, nullptr);
        if (result > 0)
            continue;
        uint64_t now = Now();
        if (result >= 0 && now < EarlyDeadline)
            result = Bus.wait(Connection, EarlyDeadline - now);
        if (result < 0 && EarlyReply == nullptr)
            ShellFault(Fault::LostShell);
        if (EarlyReply == nullptr && Now() >= EarlyDeadline)
            ShellFault(Fault::LateShell);
    }
    Bus.slot_unref(EarlyCall);
    EarlyCall = nullptr;
    *reply = EarlyReply;
    EarlyReply = nullptr;
    if (Bus.is_method_error(*reply, nullptr) <= 0)
        return 1;
    Bus.error_copy(error, Bus.get_error(*reply));
    int code = Bus.get_errno(*reply);
    Bus.message_unref(*reply);
    *reply = nullptr;
    return code > 0 ? -code : -EIO;
}

// A list cut at the bounds is written out, then said to be partial, as
// one cut by a lost connection is.
BOOL GnomeEnumWindows(WNDENUMPROC callback, LPARAM value) {
    for (size_t i = 0; i < Titles.size(); i++)
        if (!callback(IndexHandle(i), value))
            break;
    if (IsCapped)
        ShellFault(Capped);
    return TRUE;
}

int GnomeGetWindowTextA(HWND window, char *text, int count) {
    size_t index = HandleIndex(window);
    bool listed = index < Titles.size();
    return WindowText(text, count, listed ? &Titles[index] : nullptr);
}

const Desktop GnomeDesktop = {GnomeEnumWindows, GnomeGetWindowTextA};

} // namespace

const char *GnomeShellVersion() { return ShellVersion.c_str(); }

const char *GnomeShellShown() { return Asked->shown; }

const char *GnomeExpectedProgram() { return ExpectedProgram.c_str(); }

void StartGnomeCall() {
    if (!LoadBus())
        return;
    OpenBus();
    if (Connection == nullptr)
        return;
    sd_bus_message *call = nullptr;
    uint64_t made = Now();
    if (Bus.new_method_call(Connection, &call, Gnome.bus, Gnome.path, WINTITLES_ID ".Titles",
                            "GetTitles") < 0 ||
        Bus.call_async(Connection, &EarlyCall, call, OnEarlyReply, nullptr,
                       (CallTimeoutSeconds + 1) * 1000000) < 0) {
        Bus.message_unref(call);
        EarlyCall = nullptr;
        DropEarlyCall();
        return;
    }
    Bus.message_unref(call);
    EarlyDeadline = made + CallTimeoutSeconds * 1000000;
    // Out through the handshake, within a bound; what is left goes on once
    // the shell is known.
    uint64_t sendBy = made + EarlySendMicroseconds;
    for (;;) {
        uint64_t queued = 0;
        int result = Bus.process(Connection, nullptr);
        if (result > 0)
            continue;
        if (result < 0 || Bus.get_n_queued_write(Connection, &queued) < 0) {
            DropEarlyCall();  // the later call meets the fault and says it
            return;
        }
        uint64_t now = Now();
        if (queued == 0 || EarlyReply != nullptr || now >= sendBy ||
            Bus.wait(Connection, sendBy - now) < 0)
            return;
    }
}

void EndGnomeCall() {
    if (EarlyReply != nullptr)
        Bus.message_unref(EarlyReply);
    EarlyReply = nullptr;
    if (Connection != nullptr)
        DropEarlyCall();
}

const Desktop *ConnectGnome(bool gnomeShell, GnomeAnswer *answer) {
    if (!gnomeShell) {
        EndGnomeCall();
        *answer = GnomeAnswer::NotGnome;
        return nullptr;
    }
    if (!LoadBus()) {
        *answer = GnomeAnswer::NoLibrary;
        return nullptr;
    }
    if (Connection == nullptr)
        OpenBus();
    if (Connection == nullptr) {
        *answer = GnomeAnswer::NoBus;
        return nullptr;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message *reply = nullptr;
    int result = GetTitles(&error, &reply);
    if (result < 0) {
        bool noShell = Named(error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
                       Named(error, SD_BUS_ERROR_NAME_HAS_NO_OWNER);
        // The extension's own refusal carries the path it expects; one
        // from the bus (its policy) says no more than that it refuses.
        bool refusedHere = Named(error, WINTITLES_REFUSAL_ERROR);
        bool refused = refusedHere || Named(error, SD_BUS_ERROR_ACCESS_DENIED);
        if (refusedHere)
            KeepExpectedProgram(error);
        EndIfGone(result, error);
        // No GNOME Shell: Cinnamon, asked alike, or a bare compositor.
        if (noShell && Asked == &Gnome) {
            Asked = &Cinnamon;
            // Within what is left of the run's time (0 would be sd-bus's
            // own default).
            Bus.set_method_call_timeout(Connection, MicrosecondsLeft() + 1);
            return ConnectGnome(true, answer);
        }
        if (noShell || refused) {
            *answer = noShell ? GnomeAnswer::NoShell : GnomeAnswer::Refused;
            return nullptr;
        }
        // The shell is there, the extension's object is not. Cinnamon
        // exports nothing while its extension is off.
        if (Asked == &Cinnamon) {
            *answer = GnomeAnswer::CinnamonOff;
            return nullptr;
        }
        int state = StateCode(ExtensionState(Connection));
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
    bool read = ReadTitles(reply);
    Bus.message_unref(reply);
    if (!read)
        ShellFault(Fault::NoTitles);
    *answer = GnomeAnswer::Ready;
    return &GnomeDesktop;
}
