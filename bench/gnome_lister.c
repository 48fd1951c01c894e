/* The least a program can do to list GNOME Shell's window titles through
 * wintitles' extension: one call over the session bus with sd-bus. The
 * benchmark sets wintitles beside it. */
#include <stdio.h>
#include <stdlib.h>
#include <systemd/sd-bus.h>

int main(void) {
    sd_bus *bus = NULL;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message *reply = NULL;
    char **titles = NULL;
    if (sd_bus_open_user(&bus) < 0 ||
        sd_bus_call_method(bus, "org.gnome.Shell", WINTITLES_GNOME_PATH,
                           WINTITLES_ID ".Titles", "GetTitles", &error, &reply, "") < 0 ||
        sd_bus_message_read_strv(reply, &titles) < 0)
        return 1;
    for (char **title = titles; *title != NULL; title++)
        if (**title != 0)
            printf("%s\n", *title);
    return 0;
}
