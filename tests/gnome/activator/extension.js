// A helper of the GNOME tests, never installed: activates a window by its
// title, inside the shell, over D-Bus. mutter 48 and later ignore a raise
// or an activation that another X client asks for, so the test that a
// raised window comes first asks the shell itself.
import Gio from 'gi://Gio';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

const Interface = `<node>
  <interface name="io.github.wintitles.Tests">
    <method name="Activate">
      <arg type="s" direction="in" name="title"/>
      <arg type="b" direction="out" name="found"/>
    </method>
  </interface>
</node>`;

export default class Activator extends Extension {
    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(Interface, this);
        this._object.export(Gio.DBus.session, '/io/github/wintitles/Tests');
    }

    disable() {
        this._object.unexport();
        this._object = null;
    }

    Activate(title) {
        const window = global.display.list_all_windows().find(w => w.get_title() === title);
        if (window)
            window.activate(global.get_current_time());
        return window !== undefined;
    }
}
