/* A shared library with none of the calls wintitles loads: the tests put
   it in the place of libxcb, libwayland-client and libsystemd in turn. */
int wintitles_no_such_library(void) { return 0; }
