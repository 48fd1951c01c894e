// The user32 calls over GNOME Shell or Cinnamon: the titles, topmost first,
// from our shell extension over the session bus. sd-bus is loaded only here
// (linked, it would load on every desktop); how and why in docs/linux.md.
#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <systemd/sd-bus.h>

#include <string>
#include <vector>

#include "platform/desktops/gnome/shell_extension.h"
#include "platform/desktops/deadline/deadline.h"
#include "platform/desktops/messages/desktop_messages.h"
#include "platform/desktops/titles/utf8_text.h"
#include "platform/desktops/titles/window_text.h"
#include "platform/desktops/window_handles.h"
#include "platform/os/posix/loader.h"
#include "platform/os/posix/posix.h"

namespace {

struct Shell {
    const char *bus;
    const char *path;   // the extension's object
    const char *shown;  // in the lines
};
constexpr Shell Gnome = {"org.gnome.Shell", WINTITLES_GNOME_PATH, "GNOME Shell"};
constexpr Shell Cinnamon = {"org.Cinnamon", WINTITLES_CINNAMON_PATH, "Cinnamon"};

// A reply costs no more than as many toplevels of a compositor would.
constexpr size_t TitleBytes = 4096;
constexpr uint64_t MaxMessageBytes = Decimal(GNOME_MOST_MIB) << 20;

constexpr size_t MostPathShown = 256;
constexpr size_t MostVersionShown = 64;  // "43.9", "48.rc"

#define BUS_CALLS(CALL)                                                                            \
    CALL(open_user, sd_bus_open_user)                                                              \
    CALL(get_fd, sd_bus_get_fd)                                                                    \
    CALL(is_ready, sd_bus_is_ready)                                                                \
    CALL(append_basic, sd_bus_message_append_basic)                                                \
    CALL(enter_container, sd_bus_message_enter_container)                                          \
    CALL(exit_container, sd_bus_message_exit_container)                                            \
    CALL(read_basic, sd_bus_message_read_basic)                                                    \
    CALL(skip, sd_bus_message_skip)                                                                \
    CALL(message_unref, sd_bus_message_unref)                                                      \
    CALL(error_free, sd_bus_error_free)                                                            \
    CALL(new_method_call, sd_bus_message_new_method_call)                                          \
    CALL(call_async, sd_bus_call_async)                                                            \
    CALL(process, sd_bus_process)                                                                  \
    CALL(wait, sd_bus_wait)                                                                        \
    CALL(get_n_queued_write, sd_bus_get_n_queued_write)                                            \
    CALL(message_ref, sd_bus_message_ref)                                                          \
    CALL(is_method_error, sd_bus_message_is_method_error)                                          \
    CALL(get_error, sd_bus_message_get_error)                                                      \
    CALL(error_copy, sd_bus_error_copy)                                                            \
    CALL(slot_unref, sd_bus_slot_unref)                                                            \
    CALL(close_unref, sd_bus_close_unref)

struct BusCalls {
    BUS_CALLS(LOADED_MEMBER_POINTER)
};
static_assert(sizeof(BusCalls) == (0 BUS_CALLS(LOADED_COUNT)) * sizeof(void *));

// The side's state, set up at start, not by the compiler: its constant
// strings would put the whole in the file's data.
struct GnomeListing {
    // cppcheck-suppress uninitMemberVar ; its one object is static, so zeroed
    GnomeListing() : socket(-1) {}  // NOLINT(cppcoreguidelines-pro-type-member-init)
    BusCalls bus;
    LoadResult busLoaded;
    sd_bus *busConnection;
    int socket;                 // the bus's, where its peek offset is ours (see Step); else -1
    sd_bus_slot *pending;       // the call awaited: the early one, or the one made last
    sd_bus_message *reply;      // its reply, once it has come
    bool cinnamon;              // the shell asked: GNOME Shell first, as the early call goes to it
    std::vector<std::string> titles;
    bool isCapped;              // the shell sent more titles than are kept
    std::string expectedProgram;  // as the extension's refusal says
    std::string shellVersion;
};
GnomeListing CurrentGnomeListing;

constexpr LoadedLibrary Systemd = {SYSTEMD_LIBRARY, BUS_CALLS(LOADED_MEMBER_NAME),
                                   &CurrentGnomeListing.bus, &CurrentGnomeListing.busLoaded};

bool LoadBus() { return Load(Systemd); }

const Shell &Asked(const GnomeListing &listing) { return listing.cinnamon ? Cinnamon : Gnome; }

[[noreturn]] void ShellFault(const GnomeListing &listing, Fault id) {
    Fatal(id, {{"shell", Asked(listing).shown}});
}

bool Named(const sd_bus_error &error, const char *name) {
    return error.name != nullptr && strcmp(error.name, name) == 0;
}

// The shell or the bus went away; a call with no error name was not sent.
bool Lost(const sd_bus_error &error) {
    return Named(error, SD_BUS_ERROR_NO_REPLY) || Named(error, SD_BUS_ERROR_DISCONNECTED) ||
           error.name == nullptr;
}

void EndIfGone(GnomeListing &listing, int result, sd_bus_error &error) {
    bool lost = result < 0 && Lost(error);
    listing.bus.error_free(&error);
    if (lost)
        ShellFault(listing, Fault::LostShell);
}

void KeepExpectedProgram(GnomeListing &listing, const sd_bus_error &error) {
    if (error.message == nullptr)
        return;
    KeepText(listing.expectedProgram, error.message, MostPathShown);
}

// One title at a time: an array read whole would cost every string twice
// before any is cut.
bool ReadTitles(GnomeListing &listing, sd_bus_message *reply) {
    if (listing.bus.enter_container(reply, 'a', "s") <= 0)
        return false;
    for (;;) {
        const char *title = nullptr;
        int result = listing.bus.read_basic(reply, 's', static_cast<void *>(&title));
        if (result < 0)
            return false;
        if (result == 0)
            return true;
        if (listing.titles.size() == MaxKeptObjects) {
            listing.isCapped = true;
            return true;
        }
        std::string &keptTitle = listing.titles.emplace_back();
        KeepText(keptTitle, title, TitleBytes);
        keptTitle.shrink_to_fit();
    }
}

int OnReply(sd_bus_message *reply, void *listing, sd_bus_error *) {
    GnomeListing &state = *static_cast<GnomeListing *>(listing);
    state.reply = state.bus.message_ref(reply);
    return 1;
}

uint64_t Length(const unsigned char *at, bool little) {
    uint32_t value;
    memcpy(&value, at, sizeof value);
    return little == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) ? value : __builtin_bswap32(value);
}

constexpr int Refused = -EFBIG;  // a message past the bound: no error of sd-bus's

// One step of sd-bus's work, as sd_bus_process, or Refused or -EBADMSG. sd-bus
// allocates a message from its 16-byte header, up to 128 MiB, with no bound to
// set: each header is peeked at first, the peek offset kept at the end of the
// last message let in; with nothing to read, sd-bus only writes.
int Step(GnomeListing &listing) {
    int offset = 0;
    socklen_t size = sizeof offset;
    bool empty = false, partial = false;
    if (getsockopt(listing.socket, SOL_SOCKET, SO_PEEK_OFF, &offset, &size) == 0 && offset == 0) {
        unsigned char head[16]{};
        ssize_t got = recv(listing.socket, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
        empty = got <= 0;
        // Not a line of the handshake ("OK"): a message starts with its byte order.
        if (got > 0 && (head[0] == 'l' || head[0] == 'B')) {
            // Body, and fields padded to 8; sd-bus's first 24 bytes must stay in it.
            bool little = head[0] == 'l';
            uint64_t rest =
                Length(head + 4, little) + ((Length(head + 12, little) + 7) & ~uint64_t{7});
            partial = got < 16;
            if (!partial && rest > MaxMessageBytes)
                return Refused;
            if (!partial && rest < 8)
                return -EBADMSG;
            if (!partial)
                offset = static_cast<int>(16 + rest);
        }
        (void)setsockopt(listing.socket, SOL_SOCKET, SO_PEEK_OFF, &offset, sizeof offset);
    }
    uint64_t writes = 0;
    if (partial) {
        (void)poll(nullptr, 0, 1);  // for the rest of the header
        return 0;
    }
    if (empty && listing.bus.get_n_queued_write(listing.busConnection, &writes) >= 0 &&
        writes == 0)
        return 0;
    return listing.bus.process(listing.busConnection, nullptr);
}

void Await(GnomeListing &listing) {
    while (listing.reply == nullptr) {
        if (DeadlinePassed())
            ShellFault(listing, listing.bus.is_ready(listing.busConnection) > 0 ? Fault::LateShell
                                                                                : Fault::LateBus);
        int result = Step(listing);
        if (result == 0)
            result = listing.bus.wait(listing.busConnection, MicrosecondsLeft());
        if (result < 0 && listing.reply == nullptr)
            ShellFault(listing, result == Refused    ? Fault::TooManyTitleBytes
                                : result == -EBADMSG ? Fault::NoTitles
                                                     : Fault::LostShell);
    }
}

// Sent where no call is pending (the early one is GetTitles), then answered
// as by sd_bus_call_method; with no reply asked for, sent only.
int Call(GnomeListing &listing, sd_bus_error *error, sd_bus_message **reply,
         const char *path = nullptr, const char *interface = WINTITLES_ID ".Titles",
         const char *member = "GetTitles", const char *first = nullptr,
         const char *second = nullptr) {
    BusCalls &bus = listing.bus;
    if (listing.pending == nullptr) {
        sd_bus_message *call = nullptr;
        const Shell &asked = Asked(listing);
        int result = bus.new_method_call(listing.busConnection, &call, asked.bus,
                                         path != nullptr ? path : asked.path, interface, member);
        for (const char *argument : {first, second})
            if (result >= 0 && argument != nullptr)
                result = bus.append_basic(call, 's', argument);
        // sd-bus's own time for the reply is past the deadline: Await's counts.
        if (result >= 0)
            result = bus.call_async(listing.busConnection, &listing.pending, call, OnReply,
                                    &listing, MicrosecondsLeft() + 1000000);
        bus.message_unref(call);
        if (result < 0)
            return result;
    }
    if (reply == nullptr)
        return 0;
    Await(listing);
    listing.pending = bus.slot_unref(listing.pending);
    *reply = listing.reply;
    listing.reply = nullptr;
    if (bus.is_method_error(*reply, nullptr) <= 0)
        return 1;
    bus.error_copy(error, bus.get_error(*reply));
    *reply = bus.message_unref(*reply);
    return -EIO;  // what failed is in the error's name
}

void ReadShellVersion(GnomeListing &listing) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message *reply = nullptr;
    const char *version = nullptr;
    if (Call(listing, &error, &reply, "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
             Gnome.bus, "ShellVersion") >= 0 &&
        listing.bus.enter_container(reply, 'v', "s") > 0 &&
        listing.bus.read_basic(reply, 's', static_cast<void *>(&version)) > 0) {
        KeepText(listing.shellVersion, version, MostVersionShown);
    }
    listing.bus.message_unref(reply);
    listing.bus.error_free(&error);
}

// As the shell tells it (1 on, 2 off, 3 error, 4 out of date, 6 never on, 7
// and 8 turning off and on, 99 uninstalled); 0 not loaded, -1 no extension
// system (GNOME Kiosk owns the shell's name too).
double ExtensionState(GnomeListing &listing) {
    BusCalls &bus = listing.bus;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message *info = nullptr;
    double state = 0;
    int result = Call(listing, &error, &info, "/org/gnome/Shell", "org.gnome.Shell.Extensions",
                      "GetExtensionInfo", WINTITLES_EXTENSION_UUID);
    EndIfGone(listing, result, error);
    if (result < 0)
        return -1;
    if (bus.enter_container(info, 'a', "{sv}") > 0) {
        while (bus.enter_container(info, 'e', "sv") > 0) {
            const char *key = nullptr;
            if (bus.read_basic(info, 's', static_cast<void *>(&key)) > 0 &&
                strcmp(key, "state") == 0 && bus.enter_container(info, 'v', "d") > 0) {
                bus.read_basic(info, 'd', &state);
                bus.exit_container(info);
            } else {
                bus.skip(info, "v");
            }
            bus.exit_container(info);
        }
    }
    bus.message_unref(info);
    return state;
}

// NaN, fractions and the like are a state not known.
int StateCode(double state) {
    if (!(state >= -1 && state <= 1000) || state != static_cast<double>(static_cast<int>(state)))
        return 1000;
    return static_cast<int>(state);
}

// The bus daemon answers the handshake in well under a millisecond.
constexpr uint64_t EarlySendMicroseconds = 25000;

void OpenBus(GnomeListing &listing) {
    if (listing.bus.open_user(&listing.busConnection) < 0) {
        listing.busConnection = nullptr;
        return;
    }
    int offset = 0;
    listing.socket = listing.bus.get_fd(listing.busConnection);
    if (setsockopt(listing.socket, SOL_SOCKET, SO_PEEK_OFF, &offset, sizeof offset) < 0)
        listing.socket = -1;
}

// Nothing is flushed, which a bus that never answers would hold up.
void DropCall(GnomeListing &listing) {
    listing.pending = listing.bus.slot_unref(listing.pending);
    listing.reply = listing.bus.message_unref(listing.reply);
    listing.busConnection = listing.bus.close_unref(listing.busConnection);
    listing.socket = -1;
}

BOOL GnomeEnumWindows(WNDENUMPROC callback, LPARAM value) {
    const GnomeListing &listing = CurrentGnomeListing;
    for (size_t i = 0; i < listing.titles.size(); i++)
        if (!callback(IndexHandle(i), value))
            break;
    if (listing.isCapped)
        ShellFault(listing, Fault::TooManyTitles);
    return TRUE;
}

int GnomeGetWindowTextA(HWND window, char *text, int count) {
    const std::vector<std::string> &titles = CurrentGnomeListing.titles;
    size_t index = HandleIndex(window);
    return WindowText(text, count, index < titles.size() ? &titles[index] : nullptr);
}

const Desktop GnomeDesktop = {GnomeEnumWindows, GnomeGetWindowTextA};

void EndCall(GnomeListing &listing) {
    if (listing.busConnection != nullptr)
        DropCall(listing);
}

const Desktop *Connect(GnomeListing &listing, GnomeAnswer *answer) {
    if (!LoadBus()) {
        *answer = GnomeAnswer::NoLibrary;
        return nullptr;
    }
    if (listing.busConnection == nullptr)
        OpenBus(listing);
    if (listing.busConnection == nullptr) {
        *answer = GnomeAnswer::NoBus;
        return nullptr;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message *reply = nullptr;
    int result = Call(listing, &error, &reply);
    if (result < 0) {
        bool noShell = Named(error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
                       Named(error, SD_BUS_ERROR_NAME_HAS_NO_OWNER);
        // The extension's refusal carries the path it expects; the bus's does not.
        bool refusedHere = Named(error, WINTITLES_REFUSAL_ERROR);
        bool refused = refusedHere || Named(error, SD_BUS_ERROR_ACCESS_DENIED);
        if (refusedHere)
            KeepExpectedProgram(listing, error);
        EndIfGone(listing, result, error);
        if (noShell && !listing.cinnamon) {
            listing.cinnamon = true;
            return Connect(listing, answer);
        }
        if (noShell || refused) {
            *answer = noShell ? GnomeAnswer::NoShell : GnomeAnswer::Refused;
            return nullptr;
        }
        // Cinnamon exports nothing while its extension is off.
        if (listing.cinnamon) {
            *answer = GnomeAnswer::CinnamonOff;
            return nullptr;
        }
        switch (StateCode(ExtensionState(listing))) {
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
            ReadShellVersion(listing);
            *answer = GnomeAnswer::OutOfDate;
            break;
        default:
            *answer = GnomeAnswer::Silent;
            break;
        }
        return nullptr;
    }
    bool read = ReadTitles(listing, reply);
    listing.bus.message_unref(reply);
    if (!read)
        ShellFault(listing, Fault::NoTitles);
    *answer = GnomeAnswer::Ready;
    return &GnomeDesktop;
}

} // namespace

const char *GnomeShellVersion() { return CurrentGnomeListing.shellVersion.c_str(); }

const char *GnomeShellShown() { return Asked(CurrentGnomeListing).shown; }

const char *GnomeExpectedProgram() { return CurrentGnomeListing.expectedProgram.c_str(); }

void StartGnomeCall() {
    GnomeListing &listing = CurrentGnomeListing;
    if (!LoadBus())
        return;
    OpenBus(listing);
    if (listing.busConnection == nullptr)
        return;
    if (Call(listing, nullptr, nullptr) < 0) {
        DropCall(listing);
        return;
    }
    // The time read at every step: a bus that floods keeps sd-bus busy.
    uint64_t sendBy = NowMicroseconds() + EarlySendMicroseconds;
    for (;;) {
        uint64_t queued = 0;
        int result = Step(listing);
        if (result < 0 || listing.bus.get_n_queued_write(listing.busConnection, &queued) < 0) {
            DropCall(listing);  // the later call meets the fault and says it
            return;
        }
        uint64_t now = NowMicroseconds();
        if (queued == 0 || listing.reply != nullptr || now >= sendBy ||
            (result == 0 && listing.bus.wait(listing.busConnection, sendBy - now) < 0))
            return;
    }
}

void EndGnomeCall() { EndCall(CurrentGnomeListing); }

const Desktop *ConnectGnome(bool gnomeShell, GnomeAnswer *answer) {
    if (!gnomeShell) {
        EndCall(CurrentGnomeListing);
        *answer = GnomeAnswer::NotGnome;
        return nullptr;
    }
    return Connect(CurrentGnomeListing, answer);
}
