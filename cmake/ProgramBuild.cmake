# How the Linux program is compiled and linked.
#
# KWin reads the whole file of each client that connects, so the program is
# kept small: no exceptions and no unwinder (src/platform/os/posix/
# allocation.cpp ends a failed allocation, the containers' only failure),
# no unwind tables, and what is unused left out. The C++ run-time is linked
# in (a shared library fewer to load on each start), and only its
# containers' helpers come of it. Optimized builds are for size and across
# the program's files: the run waits on the window system, not on its own
# code (bench/ measures it).
#
# Hardened as Debian's hardening=+all: PIE (the compiler's default), full
# RELRO with BIND_NOW, NX, the strong stack protector, stack clash
# protection, fortified calls (level 3 where the compiler has dynamic
# object sizes) and, where the compiler offers it, control-flow protection.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)

check_cxx_source_compiles("
    #if !__has_builtin(__builtin_dynamic_object_size)
    #error no dynamic object sizes
    #endif
    int main() {}" WINTITLES_HAS_DYNAMIC_OBJECT_SIZE)
check_cxx_compiler_flag(-fcf-protection=full WINTITLES_HAS_CF_PROTECTION)
# Packed relative relocations (glibc 2.36, Debian 12's, reads them): the
# tables of pointers, the protocols' among them, need no 24 bytes each.
check_linker_flag(CXX -Wl,-z,pack-relative-relocs WINTITLES_HAS_PACKED_RELOCATIONS)

# wintitles_program_build(PROGRAM LIBRARY...): the options for the program
# and the libraries of its own that it links.
function(wintitles_program_build program)
  if(WINTITLES_HAS_DYNAMIC_OBJECT_SIZE)
    set(fortify 3)
  else()
    set(fortify 2)
  endif()
  set(optimized "$<NOT:$<CONFIG:Debug>>")
  set(codegen -fno-asynchronous-unwind-tables -fno-unwind-tables
      -fstack-protector-strong -fstack-clash-protection)
  if(WINTITLES_HAS_CF_PROTECTION)
    list(APPEND codegen -fcf-protection=full)
  endif()
  set(options ${codegen}
      "$<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions;-fno-rtti>"
      -ffunction-sections -fdata-sections
      # Fortified calls need the optimizer; the Debug build has none.
      "$<${optimized}:-Os;-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${fortify}>")
  foreach(target ${program} ${ARGN})
    target_compile_options(${target} PRIVATE ${options})
    set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION_RELEASE TRUE)
    set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION_RELWITHDEBINFO TRUE)
    set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION_MINSIZEREL TRUE)
  endforeach()
  # The code and its constants share the first segment: separate ones would
  # each start on a page of the file, some 4 KB of padding in all.
  # Link-time optimization generates the code, with the link's options:
  # the folders' maps among them, as its debug information names the
  # folder it was linked in.
  target_link_options(${program} PRIVATE "$<${optimized}:-Os>" ${codegen}
      -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build
      -static-libstdc++ -static-libgcc -Wl,--gc-sections
      -Wl,-z,relro,-z,now -Wl,-z,noexecstack -Wl,-z,noseparate-code -Wl,--as-needed)
  if(WINTITLES_HAS_PACKED_RELOCATIONS)
    target_link_options(${program} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
endfunction()
