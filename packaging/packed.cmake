# Run by cpack on each package it made, before it is copied out. CPack
# packs a .deb's files in name order, owned by root, at SOURCE_DATE_EPOCH,
# but gives its three members the modes of the umask; it packs a tarball or
# zip in the order the folders list their files on disk, with the ids of
# their owner. strip-nondeterminism, as Debian's own builds use it, puts
# the .deb's members and the zip right; the source tarball is packed again
# from the staged files with tar, in name order and owned by root.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.tar\\.gz$")
    get_filename_component(top "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" NAME)
    execute_process(
        COMMAND env LC_ALL=C tar --format=gnu --sort=name --mtime=@$ENV{SOURCE_DATE_EPOCH}
                --owner=0 --group=0 --numeric-owner -cf - "${top}"
        COMMAND gzip -9n
        WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}"
        OUTPUT_FILE "${package}.new" RESULTS_VARIABLE results)
  elseif(package MATCHES "\\.(deb|zip)$")
    set(type zip)
    if(package MATCHES "\\.deb$")
      set(type ar)
    endif()
    execute_process(
        COMMAND strip-nondeterminism --normalizers=+${type} -t ${type} -T "$ENV{SOURCE_DATE_EPOCH}" "${package}"
        OUTPUT_QUIET RESULTS_VARIABLE results)
  else()
    continue()
  endif()
  if(NOT results MATCHES "^0(;0)*$")
    message(FATAL_ERROR "could not put ${package} right: ${results}")
  endif()
  if(EXISTS "${package}.new")
    file(RENAME "${package}.new" "${package}")
  endif()
endforeach()
