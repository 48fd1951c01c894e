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

namespace {

// Standard error while xcb_connect runs, set aside; -1 where it was closed.
int SavedError = -1;

// xcb_connect has no time limit: a timer ends it here, from a signal, as
// nothing is written yet and Fatal takes no lock or memory.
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

// libxcb writes a refusing server's reason to fd 2 raw, read from past its
// buffer where the reason is long: meanwhile fd 2 is /dev/null opened for
// reading, so the write fails. It also keeps the socket from being fd 2.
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

void Late(const Display &display) {
    if (display.beforeLate != nullptr)
        display.beforeLate();
    Fatal(Fault::LateX);
}

xcb_atom_t Atom(const Display &display, xcb_intern_atom_cookie_t cookie) {
    auto *reply = static_cast<xcb_intern_atom_reply_t *>(Await(display, cookie.sequence));
    if (reply == nullptr)
        Fatal(Fault::AtomRefused);
    xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}

} // namespace

void *Await(const Display &display, unsigned sequence) {
    void *reply = nullptr;
    xcb_generic_error_t *error = nullptr;
    // poll() only where no reply has been read yet.
    xcb_flush(display.xcb);
    while (xcb_poll_for_reply(display.xcb, sequence, &reply, &error) == 0) {
        // Events are not asked for: those sent anyway are dropped.
        while (void *event = xcb_poll_for_queued_event(display.xcb))
            free(event);
        pollfd readable = {xcb_get_file_descriptor(display.xcb), POLLIN, 0};
        if (poll(&readable, 1, MillisecondsLeft()) == 0 || DeadlinePassed())
            Late(display);
    }
    // Neither reply nor error: the connection is lost.
    if (reply == nullptr && error == nullptr)
        Fatal(Fault::LostX);
    free(error);
    return reply;
}

void Connect(Display &display) {
    if (!LoadXcb())
        Fatal(Fault::NoXcb);
    int screen = 0;
    display.xcb = ConnectQuietly(&screen);
    // The desktop choice has seen DISPLAY set before choosing X11.
    if (xcb_connection_has_error(display.xcb))
        Fatal(Fault::NoDisplay, {{"name", getenv("DISPLAY")}});
    const xcb_setup_t *setup = xcb_get_setup(display.xcb);
    // The setup's 8-byte head, then the 4-byte units it counts.
    display.root = SetupRoot(setup, 8 + size_t{setup->length} * 4, screen);
    if (display.root == XCB_NONE)
        Fatal(Fault::NoScreen);
    const char *names[] = {"_NET_WM_NAME", "WM_STATE", "UTF8_STRING", "COMPOUND_TEXT",
                           "_NET_CLIENT_LIST", "_NET_SUPPORTING_WM_CHECK",
                           "_NET_ACTIVE_WINDOW"};
    constexpr size_t Count = sizeof names / sizeof names[0];
    xcb_intern_atom_cookie_t cookies[Count];
    for (size_t i = 0; i < Count; i++)
        cookies[i] = xcb_intern_atom(display.xcb, 0, static_cast<uint16_t>(strlen(names[i])),
                                     names[i]);
    display.netWmName = Atom(display, cookies[0]);
    display.wmState = Atom(display, cookies[1]);
    display.textAtoms.utf8String = Atom(display, cookies[2]);
    display.textAtoms.compoundText = Atom(display, cookies[3]);
    display.netClientList = Atom(display, cookies[4]);
    display.netSupportingWmCheck = Atom(display, cookies[5]);
    display.netActiveWindow = Atom(display, cookies[6]);
}

xcb_get_property_cookie_t RequestState(const Display &display, xcb_window_t window) {
    return xcb_get_property(display.xcb, 0, window, display.wmState, XCB_ATOM_ANY, 0, 0);
}

} // namespace x11
