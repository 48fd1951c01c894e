// The titles of the shell's windows, for the wintitles command: every
// window the shell manages (native and XWayland, minimized, on any
// workspace), topmost first; menus and tooltips (override-redirect windows)
// are no windows of their own. An untitled window gives "". Only this one
// read-only method is exported, and it answers only the installed
// wintitles: GNOME keeps the window list from other programs (its own
// Introspect.GetWindows answers only the portals), and so does this. The
// same lines serve GNOME Shell and Cinnamon (whose muffin is mutter's fork,
// with the same display calls): each build fills in its shell's bus name
// and the path its object is exported at.
const WintitlesInterface = `
<node>
  <interface name="@WINTITLES_ID@.Titles">
    <method name="GetTitles">
      <arg type="as" direction="out" name="titles"/>
    </method>
  </interface>
</node>`;

const WintitlesPath = '@WINTITLES_EXTENSION_PATH@';
// The name the shell's own connection owns on the session bus.
const WintitlesShell = '@WINTITLES_SHELL_BUS@';

// Where wintitles was installed, filled in at install time.
const WintitlesProgram = '@WINTITLES_BIN@';
// A caller refused gets this error, whose message is only that path: the
// wintitles command words what its user is told.
const WintitlesRefusal = '@WINTITLES_REFUSAL_ERROR@';

Gio._promisify(Gio.DBusConnection.prototype, 'call_with_unix_fd_list',
    'call_with_unix_fd_list_finish');

// mutter's call, else muffin's, which takes flags: 0 leaves out only
// override-redirect windows.
function wintitlesTitles() {
    const display = global.display;
    const windows = (display.list_all_windows?.() ?? display.list_windows(0))
        .filter(w => !w.is_override_redirect());
    return global.display.sort_windows_by_stacking(windows).reverse()
        .map(w => w.get_title() ?? '');
}

// The device and inode of the file a path leads to, links followed; null
// where there is none to be read.
function wintitlesFileId(path) {
    try {
        return Gio.File.new_for_path(path)
            .query_info('id::file', Gio.FileQueryInfoFlags.NONE, null)
            .get_attribute_string('id::file');
    } catch (e) {
        return null;
    }
}

// The process a pidfd stands for, as the kernel says: -1 once it is reaped.
function wintitlesPidOf(fd) {
    const [, bytes] = GLib.file_get_contents(`/proc/self/fdinfo/${fd}`);
    const pid = /^Pid:\s*(-?\d+)/m.exec(new TextDecoder().decode(bytes));
    return pid ? Number(pid[1]) : -1;
}

// Whether the caller is refused the list: it is not the installed wintitles
// as the bus knows it, the shell's own user, whose executable is
// that file (by device and inode: a path may lead elsewhere in another
// mount namespace). A process descriptor, where the bus gives one, shows a
// PID reused meanwhile. Only calls to the shell's own name are answered:
// its unique name is also reached through its other names, which
// sandboxes are let talk to.
async function wintitlesRefused(invocation) {
    if (invocation.get_message().get_destination() !== WintitlesShell)
        return true;
    const [reply, fdList] = await invocation.get_connection().call_with_unix_fd_list(
        'org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
        'GetConnectionCredentials', new GLib.Variant('(s)', [invocation.get_sender()]),
        new GLib.VariantType('(a{sv})'), Gio.DBusCallFlags.NONE, -1, null, null);
    const fds = fdList ? fdList.steal_fds() : [];
    try {
        const [credentials] = reply.recursiveUnpack();
        const pid = credentials.ProcessID;
        if (credentials.UnixUserID !== new Gio.Credentials().get_unix_user() ||
            typeof pid !== 'number')
            return true;
        let pidfd = null;
        if ('ProcessFD' in credentials) {
            pidfd = fds[credentials.ProcessFD];
            if (pidfd === undefined || wintitlesPidOf(pidfd) !== pid)
                return true;
        }
        const caller = wintitlesFileId(`/proc/${pid}/exe`);
        const installed = wintitlesFileId(WintitlesProgram);
        if (pidfd !== null && wintitlesPidOf(pidfd) !== pid)
            return true;
        return caller === null || caller !== installed;
    } finally {
        for (const fd of fds)
            GLib.close(fd);
    }
}

// The titles are taken while the bus answers about the caller, so that the
// check adds little to the call: one refused costs the shell no more than
// any call did before.
async function wintitlesAnswer(invocation) {
    const checked = wintitlesRefused(invocation);
    const titles = new GLib.Variant('(as)', [wintitlesTitles()]);
    if (await checked)
        invocation.return_dbus_error(WintitlesRefusal, WintitlesProgram);
    else
        invocation.return_value(titles);
}

// Exported on the shell's own session-bus connection, whose name is
// WintitlesShell: a caller can tell no shell from an extension turned off.
// The handler answers every call itself, a failure too: GJS drops the
// reply of an async handler that throws, and the caller would wait.
class WintitlesService {
    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(WintitlesInterface, {
            GetTitlesAsync(params, invocation) {
                wintitlesAnswer(invocation).catch(e => {
                    invocation.return_error_literal(Gio.DBusError, Gio.DBusError.FAILED,
                        `wintitles' extension failed: ${e}`);
                });
            },
        });
        this._object.export(Gio.DBus.session, WintitlesPath);
    }

    disable() {
        this._object.unexport();
        this._object = null;
    }
}
