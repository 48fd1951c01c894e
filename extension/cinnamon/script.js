// wintitles' Cinnamon extension. Cinnamon loads it as a script and calls
// its init, enable and disable.
const {Gio, GLib} = imports.gi;

@WINTITLES_TITLES@
let wintitlesService = null;

function init(metadata) {
}

function enable() {
    wintitlesService = new WintitlesService();
    wintitlesService.enable();
}

function disable() {
    wintitlesService.disable();
    wintitlesService = null;
}
