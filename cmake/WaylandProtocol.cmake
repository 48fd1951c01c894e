# wayland_protocol(XML NAME): generates NAME-client-protocol.h and NAME.c
# from a protocol's XML with wayland-scanner, in the folder being built,
# for the program's sides, the tests' fixture and the benchmark's listers.
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)

function(wayland_protocol xml name)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(OUTPUT ${out}-client-protocol.h
      COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${out}-client-protocol.h DEPENDS ${xml})
  add_custom_command(OUTPUT ${out}.c
      COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${out}.c DEPENDS ${xml})
endfunction()
