// The titles of the shell's windows, for the wintitles command: every
// window the shell manages (native and XWayland, minimized, on any
// workspace), topmost first; menus and tooltips (override-redirect windows)
// are no windows of their own. An untitled window gives "". Only this one
// read-only method is exported: any program of the user may call it, as any
// X11 client may read the titles of X11 windows.
const WintitlesInterface = `
<node>
  <interface name="@WINTITLES_ID@.Titles">
    <method name="GetTitles">
      <arg type="as" direction="out" name="titles"/>
    </method>
  </interface>
</node>`;

const WintitlesPath = '/org/gnome/Shell/Extensions/Wintitles';

function wintitlesTitles() {
    const windows = global.display.list_all_windows().filter(w => !w.is_override_redirect());
    return global.display.sort_windows_by_stacking(windows).reverse()
        .map(w => w.get_title() ?? '');
}

// Exported on the shell's own session-bus connection, whose name is
// org.gnome.Shell: a caller can tell no shell from an extension turned off.
class WintitlesService {
    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(WintitlesInterface,
            {GetTitles: wintitlesTitles});
        this._object.export(Gio.DBus.session, WintitlesPath);
    }

    disable() {
        this._object.unexport();
        this._object = null;
    }
}
