/* The least a program can do to list KWin's window titles, topmost first,
 * with org_kde_plasma_window_management at version 11: the globals, the
 * windows and their stacking order, then each window's title, 256 windows
 * a round trip. The benchmark sets wintitles beside it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

#include "plasma-window-management-client-protocol.h"

struct window {
    uint32_t id;
    char *title;
};

static struct org_kde_plasma_window_management *management;
static struct window *windows;
static size_t count, room;
static uint32_t *stacking;
static size_t stacked;

static void ignore() {}

static void on_title(void *data, struct org_kde_plasma_window *w, const char *title) {
    (void)w;
    struct window *window = &windows[(size_t)data];
    free(window->title);
    window->title = strdup(title);
}

static const struct org_kde_plasma_window_listener window_listener = {
    on_title, (void *)ignore, (void *)ignore, (void *)ignore, (void *)ignore, (void *)ignore,
    (void *)ignore, (void *)ignore, (void *)ignore, (void *)ignore, (void *)ignore,
    (void *)ignore, (void *)ignore, (void *)ignore, (void *)ignore, (void *)ignore,
    (void *)ignore,
};

static void on_window(void *data, struct org_kde_plasma_window_management *m, uint32_t id) {
    (void)data, (void)m;
    if (count == room) {
        room = room ? room * 2 : 64;
        windows = realloc(windows, room * sizeof *windows);
    }
    windows[count++] = (struct window){id, NULL};
}

static void on_stacking(void *data, struct org_kde_plasma_window_management *m,
                        struct wl_array *ids) {
    (void)data, (void)m;
    stacking = realloc(stacking, ids->size);
    memcpy(stacking, ids->data, ids->size);
    stacked = ids->size / sizeof *stacking;
}

static const struct org_kde_plasma_window_management_listener management_listener = {
    (void *)ignore, on_window, on_stacking, (void *)ignore, (void *)ignore,
};

static void on_global(void *data, struct wl_registry *registry, uint32_t name,
                      const char *interface, uint32_t version) {
    (void)data, (void)version;
    if (strcmp(interface, org_kde_plasma_window_management_interface.name) == 0) {
        management = wl_registry_bind(registry, name, &org_kde_plasma_window_management_interface, 11);
        org_kde_plasma_window_management_add_listener(management, &management_listener, NULL);
    }
}

static const struct wl_registry_listener registry_listener = {on_global, (void *)ignore};

int main(void) {
    struct wl_display *display = wl_display_connect(NULL);
    if (display == NULL)
        return 1;
    wl_registry_add_listener(wl_display_get_registry(display), &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (management == NULL)
        return 1;
    wl_display_roundtrip(display);
    /* A round trip for each 256 windows: all 1,000 at once bring more
     * than a socket holds, and KWin drops the client. */
    for (size_t i = 0; i < count; i++) {
        org_kde_plasma_window_add_listener(
            org_kde_plasma_window_management_get_window(management, windows[i].id),
            &window_listener, (void *)i);
        if ((i % 256 == 255 || i + 1 == count) && wl_display_roundtrip(display) < 0)
            return 1;
    }
    for (size_t s = stacked; s-- > 0;)
        for (size_t i = 0; i < count; i++)
            if (windows[i].id == stacking[s] && windows[i].title != NULL)
                printf("%s\n", windows[i].title);
    return 0;
}
