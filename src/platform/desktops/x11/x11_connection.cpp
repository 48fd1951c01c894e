#include "platform/desktops/x11/x11_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/desktops/deadline/deadline.h"
#include "platform/desktops/messages/desktop_messages.h"
#include "platform/os/posix/posix.h"

namespace x11 {

xcb_connection_t *Connection;
xcb_window_t Root;
xcb_atom_t NetWmName, WmState, NetClientList, NetSupportingWmCheck, NetActiveWindow;
TitleAtoms TextAtoms;
void (*BeforeLate)();

namespace {

// Standard error while xcb_connect runs, set aside; -1 where it was closed.
int SavedError = -1;

// xcb_connect has no time limit: its connect and its handshake block for
// as long as the server lets them. A timer armed with what is left of the
// run ends it from here; nothing has been written yet, and the end writes
// and exits without taking a lock or memory, so it may run from a signal.
void LateConnect(int) {
    if (SavedError >= 0)
        dup2(SavedError, 2);
    Fatal(Fault::LateX);
}

void ArmTimer(uint64_t microseconds) {
    itimerval timer = {};
    timer.it_value.tv_sec = static_cast<time_t>(microseconds / 1000000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(microseconds % 1000000);
    setitimer(ITIMER_REAL, &timer, nullptr);
}

// libxcb writes a refusing server's reason to fd 2 itself, raw, and reads
// a reason longer than the server sent from past its buffer. While it
// connects, fd 2 is /dev/null opened for reading: the write fails, and
// nothing is read or shown. It also keeps the socket from becoming fd 2
// where the process started without one.
xcb_connection_t *ConnectQuietly(int *screen) {
    SavedError = fcntl(2, F_DUPFD_CLOEXEC, 3);
    int quiet = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (quiet >= 0 && quiet != 2) {
        dup2(quiet, 2);
        // Where fd 0 or 1 was closed it stays /dev/null: neither is the socket.
        if (quiet > 2)
            close(quiet);
    }
    struct sigaction late = {};
    late.sa_handler = LateConnect;
    sigaction(SIGALRM, &late, nullptr);
    // 0 would disarm the timer: a run already late still ends.
    ArmTimer(MicrosecondsLeft() | 1);
    xcb_connection_t *connection = xcb_connect(nullptr, screen);
    ArmTimer(0);
    if (SavedError >= 0) {
        dup2(SavedError, 2);
        close(SavedError);
    }
    SavedError = -1;
    return connection;
}

void Late() {
    if (BeforeLate != nullptr)
        BeforeLate();
    Fatal(Fault::LateX);
}

xcb_atom_t Atom(xcb_intern_atom_cookie_t cookie) {
    auto *reply = static_cast<xcb_intern_atom_reply_t *>(Await(cookie.sequence));
    if (reply == nullptr)
        Fatal(Fault::AtomRefused);
    xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}

} // namespace

void *Await(unsigned sequence) {
    void *reply = nullptr;
    xcb_generic_error_t *error = nullptr;
    // Without a wait of its own for a reply already read, or one that
    // comes in the same read: poll() only where none has.
    xcb_flush(Connection);
    while (xcb_poll_for_reply(Connection, sequence, &reply, &error) == 0) {
        // No event is asked for: one that a server sends anyway is dropped,
        // and one sent on and on keeps no wait from its end.
        while (void *event = xcb_poll_for_queued_event(Connection))
            free(event);
        pollfd readable = {xcb_get_file_descriptor(Connection), POLLIN, 0};
        if (poll(&readable, 1, MillisecondsLeft()) == 0 || DeadlinePassed())
            Late();
    }
    // A reply that did not come: with an error, the window is gone, which
    // is expected, and the error is dropped; without one, the connection
    // is lost, and libxcb gives no reply after that.
    if (reply == nullptr && error == nullptr)
        Fatal(Fault::LostX);
    free(error);
    return reply;
}

void Connect() {
    if (!LoadXcb())
        Fatal(Fault::NoXcb);
    int screen = 0;
    Connection = ConnectQuietly(&screen);
    // The desktop choice has seen DISPLAY set before choosing X11.
    if (xcb_connection_has_error(Connection))
        Fatal(Fault::NoDisplay, {{"name", getenv("DISPLAY")}});
    const xcb_setup_t *setup = xcb_get_setup(Connection);
    // libxcb holds the 8 bytes of the setup's head, then as many 4-byte
    // units as the head says.
    Root = SetupRoot(setup, 8 + size_t{setup->length} * 4, screen);
    if (Root == XCB_NONE)
        Fatal(Fault::NoScreen);
    const char *names[] = {"_NET_WM_NAME", "WM_STATE", "UTF8_STRING", "COMPOUND_TEXT",
                           "_NET_CLIENT_LIST", "_NET_SUPPORTING_WM_CHECK",
                           "_NET_ACTIVE_WINDOW"};
    constexpr size_t Count = sizeof names / sizeof names[0];
    xcb_intern_atom_cookie_t cookies[Count];
    for (size_t i = 0; i < Count; i++)
        cookies[i] = xcb_intern_atom(Connection, 0, static_cast<uint16_t>(strlen(names[i])),
                                     names[i]);
    NetWmName = Atom(cookies[0]);
    WmState = Atom(cookies[1]);
    TextAtoms.utf8String = Atom(cookies[2]);
    TextAtoms.compoundText = Atom(cookies[3]);
    NetClientList = Atom(cookies[4]);
    NetSupportingWmCheck = Atom(cookies[5]);
    NetActiveWindow = Atom(cookies[6]);
}

xcb_get_property_cookie_t RequestState(xcb_window_t window) {
    return xcb_get_property(Connection, 0, window, WmState, XCB_ATOM_ANY, 0, 0);
}

} // namespace x11
