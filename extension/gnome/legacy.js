// wintitles' GNOME Shell extension, for GNOME Shell 43 and 44.
const {Gio, GLib} = imports.gi;

@WINTITLES_TITLES@
function init() {
    return new WintitlesService();
}
