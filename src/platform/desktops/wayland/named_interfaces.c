/* The core interfaces that the lists' messages only name: libwayland checks
 * such an object by its interface's name, and full tables would bring those
 * of every interface theirs name in turn. */
#include <wayland-util.h>

const struct wl_interface wl_output_interface = {"wl_output", 4, 0, NULL, 0, NULL};
const struct wl_interface wl_seat_interface = {"wl_seat", 8, 0, NULL, 0, NULL};
const struct wl_interface wl_surface_interface = {"wl_surface", 5, 0, NULL, 0, NULL};
