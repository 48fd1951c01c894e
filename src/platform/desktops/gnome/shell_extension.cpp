// The user32 calls over GNOME Shell, which gives plain clients no list of
// windows: wintitles' own shell extension, once the user enables it,
// exports one method on the shell's session-bus connection that returns
// the titles, topmost first, to the installed wintitles only. They are
// taken in one call, read one at a time within bounds, then listed.
// Every wait, from the bus's handshake to the last reply, is the run's
// deadline's: sd-bus is driven here, never left to wait on its own.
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
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <systemd/sd-bus.h>

#include <string>
#include <vector>

#include "platform/desktops/deadline/deadline.h"
#include "platform/desktops/messages/desktop_messages.h"
#include "platform/desktops/sides.h"
#include "platform/os/posix/loader.h"
#include "platform/os/posix/posix.h"
#include "platform/desktops/titles/title_text.h"
#include "platform/desktops/window_handles.h"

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

// A reply is read within these bounds, so that a broken or hostile one
// costs no more than a listing of that many windows: each title is read up
// to a Wayland message's worth (4 KiB), as a compositor's would be.
constexpr size_t TitleBytes = 4096;
// As many titles are kept as a compositor's toplevels.
constexpr size_t MaxTitles = Decimal(MAX_WAYLAND_OBJECTS);
// No message from the bus is let in past this, the reply's header fields
// and body together: so the titles kept never pass it either.
constexpr uint64_t MaxMessageBytes = Decimal(GNOME_MOST_MIB) << 20;

constexpr size_t MostPathShown = 256;
// The shell's release, as shown in the hint where the extension does not
// fit it: "43.9" or "48.rc", a line's worth at most whatever it sent.
constexpr size_t MostVersionShown = 64;

// The sd-bus calls used, from the library loaded, each under a short name
// of ours.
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
// Whether the shell sent more titles than are kept.
bool IsCapped;
// Where the extension expects the installed wintitles, as its refusal
// says; "" where it did not say.
std::string ExpectedProgram;

bool Named(const sd_bus_error &error, const char *name) {
    return error.name != nullptr && strcmp(error.name, name) == 0;
}

// A failed call that means the shell or the bus went away meanwhile; one
// that could not be sent at all (it has no error name) met a connection
// already gone.
bool Lost(const sd_bus_error &error) {
    return Named(error, SD_BUS_ERROR_NO_REPLY) || Named(error, SD_BUS_ERROR_DISCONNECTED) ||
           error.name == nullptr;
}

// Ends the run where a failed call means no answer will come; frees the
// error otherwise.
void EndIfGone(int result, sd_bus_error &error) {
    bool lost = result < 0 && Lost(error);
    Bus.error_free(&error);
    if (lost)
        ShellFault(Fault::LostShell);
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
    for (;;) {
        const char *title = nullptr;
        int result = Bus.read_basic(reply, 's', static_cast<void *>(&title));
        if (result < 0)
            return false;
        if (result == 0)
            return true;
        if (Titles.size() == MaxTitles) {
            IsCapped = true;
            return true;
        }
        std::string &keptTitle = Titles.emplace_back();
        KeepTitle(keptTitle, title, TitleBytes);
        keptTitle.shrink_to_fit();
    }
}

// The call awaited (the early one, or the one made last) and its reply,
// once it has come.
sd_bus_slot *Pending;
sd_bus_message *Reply;

int OnReply(sd_bus_message *reply, void *, sd_bus_error *) {
    Reply = Bus.message_ref(reply);
    return 1;
}

// The bus's socket, where its peek offset is ours (see Step); -1 where not.
int Socket = -1;

// A length in a message's fixed header, in the byte order it names.
uint64_t Length(const unsigned char *at, bool little) {
    uint32_t value;
    memcpy(&value, at, sizeof value);
    return little == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) ? value : __builtin_bswap32(value);
}

// The result of a step where a message past the bound is refused unread:
// no error of sd-bus's.
constexpr int Refused = -EFBIG;

// One step of sd-bus's work: above 0 where it did some, 0 where it waits
// on the bus, below 0 where the connection failed, a message is Refused,
// or one is too short to be one (-EBADMSG, as sd-bus says of a broken one). sd-bus reads a message's fixed 16-byte header, then allocates
// the whole message at once, up to 128 MiB, with no bound of its own to
// set. So each message's header is peeked at before sd-bus may read it,
// and one past the bound is refused unread. The socket's peek offset
// (SO_PEEK_OFF), which the kernel moves back as sd-bus reads, is kept at
// the end of the last message let in: 0 where sd-bus has read it whole,
// and would begin on the next. Where nothing is there to read, sd-bus is
// let in only to write, so that it never meets a message unpeeked.
int Step() {
    int offset = 0;
    socklen_t size = sizeof offset;
    bool empty = false, partial = false;
    // Not where the peek offset is not ours (Socket is -1).
    if (getsockopt(Socket, SOL_SOCKET, SO_PEEK_OFF, &offset, &size) == 0 && offset == 0) {
        unsigned char head[16]{};
        ssize_t got = recv(Socket, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
        empty = got <= 0;
        // A line of the handshake ('O' of OK, 'D' of DATA...) is sd-bus's
        // to read; a message starts with its byte order.
        if (got > 0 && (head[0] == 'l' || head[0] == 'B')) {
            // The body, then the header fields, padded to 8; sd-bus reads
            // 24 bytes first, which must not reach into the next message.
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
        (void)setsockopt(Socket, SOL_SOCKET, SO_PEEK_OFF, &offset, sizeof offset);
    }
    uint64_t writes = 0;
    if (partial) {
        (void)poll(nullptr, 0, 1);  // for the rest of the header
        return 0;
    }
    if (empty && Bus.get_n_queued_write(Connection, &writes) >= 0 && writes == 0)
        return 0;
    return Bus.process(Connection, nullptr);
}

// Drives the bus until the call pending has its reply, or the deadline
// has passed: then the bus, where its handshake is not done, else the
// shell, did not answer.
void Await() {
    while (Reply == nullptr) {
        if (DeadlinePassed())
            ShellFault(Bus.is_ready(Connection) > 0 ? Fault::LateShell : Fault::LateBus);
        int result = Step();
        if (result == 0)
            result = Bus.wait(Connection, MicrosecondsLeft());
        if (result < 0 && Reply == nullptr)
            ShellFault(result == Refused   ? Fault::TooManyTitleBytes
                       : result == -EBADMSG ? Fault::NoTitles
                                            : Fault::LostShell);
    }
}

// A method of the shell's, with up to two string arguments: sent, where
// no call is pending (the early one is GetTitles), then answered as
// sd_bus_call_method answers: the result (negative where it failed, with
// error set) and the reply.
int Call(sd_bus_error *error, sd_bus_message **reply, const char *path = nullptr,
         const char *interface = WINTITLES_ID ".Titles", const char *member = "GetTitles",
         const char *first = nullptr, const char *second = nullptr) {
    if (Pending == nullptr) {
        sd_bus_message *call = nullptr;
        // sd-bus's own time for the reply is past the deadline: Await's
        // is the one that counts.
        int result = Bus.new_method_call(Connection, &call, Asked->bus,
                                         path != nullptr ? path : Asked->path, interface, member);
        for (const char *argument : {first, second})
            if (result >= 0 && argument != nullptr)
                result = Bus.append_basic(call, 's', argument);
        if (result >= 0)
            result = Bus.call_async(Connection, &Pending, call, OnReply, nullptr,
                                    MicrosecondsLeft() + 1000000);
        Bus.message_unref(call);
        if (result < 0)
            return result;
    }
    if (reply == nullptr)
        return 0;  // sent only, for a later call to answer
    Await();
    Pending = Bus.slot_unref(Pending);
    *reply = Reply;
    Reply = nullptr;
    if (Bus.is_method_error(*reply, nullptr) <= 0)
        return 1;
    Bus.error_copy(error, Bus.get_error(*reply));
    *reply = Bus.message_unref(*reply);
    return -EIO;  // what failed is in the error's name
}

std::string ShellVersion;

// The running shell's release, for the hint where the extension does not
// fit it, printable and cut as the expected path is.
void ReadShellVersion() {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message *reply = nullptr;
    const char *version = nullptr;
    if (Call(&error, &reply, "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get", Gnome.bus,
             "ShellVersion") >= 0 &&
        Bus.enter_container(reply, 'v', "s") > 0 &&
        Bus.read_basic(reply, 's', static_cast<void *>(&version)) > 0) {
        KeepTitle(ShellVersion, version, MostVersionShown);
        ShowOnErrors(ShellVersion.data(), ShellVersion.size());
    }
    Bus.message_unref(reply);
    Bus.error_free(&error);
}

// The extension's state as the shell's extension system tells it (1 on,
// 2 off, 3 error, 4 out of date, 6 loaded but never turned on, 7 and 8
// being turned off and on, 99 uninstalled): 0 where the shell has not
// loaded it at all, and -1 where there is no extension system: only GNOME
// Shell has one, while other compositors of mutter (GNOME Kiosk) may own
// the shell's bus name too.
double ExtensionState() {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message *info = nullptr;
    double state = 0;
    int result = Call(&error, &info, "/org/gnome/Shell", "org.gnome.Shell.Extensions",
                      "GetExtensionInfo", WINTITLES_EXTENSION_UUID);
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

// How long the early call may take to go out before the compositor is
// asked: the bus daemon answers the handshake in well under a millisecond,
// and one that does not costs another desktop no more than this.
constexpr uint64_t EarlySendMicroseconds = 25000;

// The socket's peek offset counts from where sd-bus reads, from the
// start: sd-bus has read nothing yet.
void OpenBus() {
    if (Bus.open_user(&Connection) < 0) {
        Connection = nullptr;
        return;
    }
    int offset = 0;
    Socket = Bus.get_fd(Connection);
    if (setsockopt(Socket, SOL_SOCKET, SO_PEEK_OFF, &offset, sizeof offset) < 0)
        Socket = -1;
}

// Drops the call pending and its connection, so that a later call starts
// afresh; nothing is flushed, which a bus that never answers would hold up.
void DropCall() {
    Pending = Bus.slot_unref(Pending);
    Reply = Bus.message_unref(Reply);
    Connection = Bus.close_unref(Connection);
    Socket = -1;
}

// A list cut at the bounds is written out, then said to be partial, as
// one cut by a lost connection is.
BOOL GnomeEnumWindows(WNDENUMPROC callback, LPARAM value) {
    for (size_t i = 0; i < Titles.size(); i++)
        if (!callback(IndexHandle(i), value))
            break;
    if (IsCapped)
        ShellFault(Fault::TooManyTitles);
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
    // Sent only: its answer is awaited once the shell is known.
    if (Call(nullptr, nullptr) < 0) {
        DropCall();
        return;
    }
    // Out through the handshake, within a bound; what is left goes on once
    // the shell is known.
    uint64_t sendBy = NowMicroseconds() + EarlySendMicroseconds;
    // The time is read at every step: a bus that floods keeps sd-bus busy.
    for (;;) {
        uint64_t queued = 0;
        int result = Step();
        if (result < 0 || Bus.get_n_queued_write(Connection, &queued) < 0) {
            DropCall();  // the later call meets the fault and says it
            return;
        }
        uint64_t now = NowMicroseconds();
        if (queued == 0 || Reply != nullptr || now >= sendBy ||
            (result == 0 && Bus.wait(Connection, sendBy - now) < 0))
            return;
    }
}

void EndGnomeCall() {
    if (Connection != nullptr)
        DropCall();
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
    // The call made early, where it went out, is the one pending.
    int result = Call(&error, &reply);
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
        int state = StateCode(ExtensionState());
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
            ReadShellVersion();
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
