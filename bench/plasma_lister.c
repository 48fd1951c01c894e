/* The least a program can do to list KWin's window titles, topmost first,
 * with org_kde_plasma_window_management: where KWin offers version 17 or
 * later (Plasma 6), the windows by uuid and get_stacking_order; else
 * version 11, the windows by id and the stacking order's array. Then each
 * window's title, 256 windows a round trip. The benchmark sets wintitles
 * beside it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

#include "plasma-window-management-client-protocol.h"

struct window {
    /* Both keys are filled from the window event, but a lookup uses only one: `id` below version
       17, `uuid` from 17 on. `uuid` stays NULL below 17. */
    uint32_t id;
    char *uuid;
    /* NULL until the first title event; the final listing skips a window that never got one. */
    char *title;
};

/* Set by on_global during the first round trip; still NULL after it when the compositor offers no
   such global. */
static struct org_kde_plasma_window_management *management;
static uint32_t version;
static struct window *windows;
static size_t count, room;
static uint32_t *stacking; /* version 11: ids, bottom first */
static char **uuids;       /* version 17: uuids, bottom first */
/* `stacked` counts the entries of whichever order array is in use; `stack_room` is the capacity of
   `uuids` alone. */
static size_t stacked, stack_room;
static int stacking_done;

/* Fills the listener slots of unused events: libwayland aborts the client when an event arrives
   for a NULL slot. */
static void ignore() {}

static void on_title(void *data, struct org_kde_plasma_window *w, const char *title) {
    (void)w;
    /* The listener data is an index, not a pointer, so it would stay right even if add_window's
       realloc moved the array. */
    struct window *window = &windows[(size_t)data];
    free(window->title);
    window->title = strdup(title);
}

static const struct org_kde_plasma_window_listener window_listener = {
    .title_changed = on_title,
    .app_id_changed = (void *)ignore,
    .state_changed = (void *)ignore,
    .virtual_desktop_changed = (void *)ignore,
    .themed_icon_name_changed = (void *)ignore,
    .unmapped = (void *)ignore,
    .initial_state = (void *)ignore,
    .parent_window = (void *)ignore,
    .geometry = (void *)ignore,
    .icon_changed = (void *)ignore,
    .pid_changed = (void *)ignore,
    .virtual_desktop_entered = (void *)ignore,
    .virtual_desktop_left = (void *)ignore,
    .application_menu = (void *)ignore,
    .activity_entered = (void *)ignore,
    .activity_left = (void *)ignore,
    .resource_name_changed = (void *)ignore,
    .client_geometry = (void *)ignore,
};

static void add_window(uint32_t id, const char *uuid) {
    if (count == room) {
        /* Capacity doubles from 64: the 65th window grows it to 128. */
        room = room ? room * 2 : 64;
        windows = realloc(windows, room * sizeof *windows);
    }
    windows[count++] = (struct window){id, uuid ? strdup(uuid) : NULL, NULL};
}

static void on_window(void *data, struct org_kde_plasma_window_management *m, uint32_t id) {
    (void)data, (void)m;
    /* Together with the opposite test in on_window_with_uuid, this adds a window once even if both
       events announce it. */
    if (version < 17)
        add_window(id, NULL);
}

static void on_window_with_uuid(void *data, struct org_kde_plasma_window_management *m,
                                uint32_t id, const char *uuid) {
    (void)data, (void)m;
    if (version >= 17)
        add_window(id, uuid);
}

static void on_stacking(void *data, struct org_kde_plasma_window_management *m,
                        struct wl_array *ids) {
    (void)data, (void)m;
    /* Each event carries the whole order, so it replaces the last one. The bytes are copied
       because libwayland frees the array after the handler; 12 bytes give 3 ids. */
    stacking = realloc(stacking, ids->size);
    memcpy(stacking, ids->data, ids->size);
    stacked = ids->size / sizeof *stacking;
}

static const struct org_kde_plasma_window_management_listener management_listener = {
    .show_desktop_changed = (void *)ignore,
    .window = on_window,
    .stacking_order_changed = on_stacking,
    .stacking_order_uuid_changed = (void *)ignore,
    .window_with_uuid = on_window_with_uuid,
    .stacking_order_changed_2 = (void *)ignore,
};

/* Called once per window, bottom first, so appending keeps the order. */
static void on_stacked(void *data, struct org_kde_plasma_stacking_order *s, const char *uuid) {
    (void)data, (void)s;
    if (stacked == stack_room) {
        stack_room = stack_room ? stack_room * 2 : 64;
        uuids = realloc(uuids, stack_room * sizeof *uuids);
    }
    uuids[stacked++] = strdup(uuid);
}

static void on_stacking_done(void *data, struct org_kde_plasma_stacking_order *s) {
    (void)data;
    stacking_done = 1;
    org_kde_plasma_stacking_order_destroy(s);
}

static const struct org_kde_plasma_stacking_order_listener stacking_listener = {
    on_stacked, on_stacking_done,
};

static void on_global(void *data, struct wl_registry *registry, uint32_t name,
                      const char *interface, uint32_t offered) {
    (void)data;
    if (strcmp(interface, org_kde_plasma_window_management_interface.name) == 0) {
        uint32_t newest = (uint32_t)org_kde_plasma_window_management_interface.version;
        /* Offers of 12 to 16 also bind 11, as only two ways of listing are handled. From 17 on,
           the generated header's version is the ceiling: offered 20 with a header at 18 binds 18. */
        version = offered >= 17 ? (offered < newest ? offered : newest) : 11;
        management = wl_registry_bind(registry, name, &org_kde_plasma_window_management_interface,
                                      version);
        org_kde_plasma_window_management_add_listener(management, &management_listener, NULL);
    }
}

static const struct wl_registry_listener registry_listener = {on_global, (void *)ignore};

int main(void) {
    struct wl_display *display = wl_display_connect(NULL);
    if (display == NULL)
        return 1;
    wl_registry_add_listener(wl_display_get_registry(display), &registry_listener, NULL);
    /* Brings the registry's globals, so that on_global has run before `management` is tested. */
    wl_display_roundtrip(display);
    if (management == NULL)
        return 1;
    if (version >= 17)
        org_kde_plasma_stacking_order_add_listener(
            org_kde_plasma_window_management_get_stacking_order(management), &stacking_listener,
            NULL);
    /* The condition makes one round trip even for version 11: the bind was sent while the first
       was being dispatched, so its windows and stacking order arrive here. From 17 on it repeats
       until the order is complete. */
    while (wl_display_roundtrip(display) >= 0 && version >= 17 && !stacking_done) {
    }
    /* A round trip for each 256 windows: all 1,000 at once bring more
     * than a socket holds, and KWin drops the client. */
    for (size_t i = 0; i < count; i++) {
        struct org_kde_plasma_window *window =
            version >= 17 ? org_kde_plasma_window_management_get_window_by_uuid(management,
                                                                                windows[i].uuid)
                          : org_kde_plasma_window_management_get_window(management, windows[i].id);
        org_kde_plasma_window_add_listener(window, &window_listener, (void *)i);
        /* With 600 windows this waits after indexes 255, 511 and 599. The last test flushes a
           final partial batch, whose titles would otherwise not arrive before printing. */
        if ((i % 256 == 255 || i + 1 == count) && wl_display_roundtrip(display) < 0)
            return 1;
    }
    /* Walks the bottom-first order backwards to print the topmost first. Testing before the
       decrement keeps the unsigned index from wrapping: 3 entries give 2, 1, 0, and none gives no
       pass. A window missing from the order is not printed. */
    for (size_t s = stacked; s-- > 0;)
        for (size_t i = 0; i < count; i++)
            if (windows[i].title != NULL &&
                (version >= 17 ? strcmp(windows[i].uuid, uuids[s]) == 0 : windows[i].id == stacking[s]))
                printf("%s\n", windows[i].title);
    return 0;
}
