// wintitles' GNOME Shell extension, for GNOME Shell 45 and later, which
// load extensions as ES modules.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

@WINTITLES_TITLES@
export default class WintitlesExtension extends Extension {
    enable() {
        this._service = new WintitlesService();
        this._service.enable();
    }

    disable() {
        this._service.disable();
        this._service = null;
    }
}
