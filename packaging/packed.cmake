# Run by cpack on each package it made, before it is copied out. The .deb
# is made as it should be: in name order, owned by root, at
# SOURCE_DATE_EPOCH. CPack packs a tarball or zip in the order the folders
# list their files on disk, with the ids of their owner: the source tarball
# is packed again from the staged files with tar, in name order and owned by
# root, and the zip is put right by strip-nondeterminism, as Debian's builds
# do it.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.tar\\.gz$")
    get_filename_component(top "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" NAME)
    execute_process(
        COMMAND env LC_ALL=C tar --format=gnu --sort=name --mtime=@$ENV{SOURCE_DATE_EPOCH}
                --owner=0 --group=0 --numeric-owner -cf - "${top}"
        COMMAND gzip -9n
        WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}"
        OUTPUT_FILE "${package}.new" RESULTS_VARIABLE results)
  elseif(package MATCHES "\\.zip$")
    execute_process(
        COMMAND strip-nondeterminism -t zip -T "$ENV{SOURCE_DATE_EPOCH}" "${package}"
        OUTPUT_QUIET RESULTS_VARIABLE results)
  else()
    continue()
  endif()
  if(NOT results MATCHES "^0(;0)*$")
    message(FATAL_ERROR "could not pack ${package} again: ${results}")
  endif()
  if(EXISTS "${package}.new")
    file(RENAME "${package}.new" "${package}")
  endif()
endforeach()
