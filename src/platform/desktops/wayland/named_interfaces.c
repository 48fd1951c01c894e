/* The core interfaces that the listing protocols' messages name only as
 * objects passed (a window's output, the seat and surface of requests never
 * sent): libwayland checks such an object by its interface's name alone.
 * The program creates none of them, so none needs its messages; their full
 * tables would bring those of every interface that theirs name in turn. */
#include <wayland-util.h>

const struct wl_interface wl_output_interface = {"wl_output", 4, 0, NULL, 0, NULL};
const struct wl_interface wl_seat_interface = {"wl_seat", 8, 0, NULL, 0, NULL};
const struct wl_interface wl_surface_interface = {"wl_surface", 5, 0, NULL, 0, NULL};
