# Read by cpack for every package it makes. A source package (the one that
# copies whole directories) holds only what git tracks: every other file in
# the tree, build output and editor or fuzzer leftovers alike, is left out.
if(CPACK_INSTALLED_DIRECTORIES)
  execute_process(
      COMMAND git ls-files --others --directory
      WORKING_DIRECTORY "${CPACK_WINTITLES_SOURCE_DIR}"
      OUTPUT_VARIABLE untracked
      RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "a source package needs the git work tree")
  endif()
  string(REPLACE "\n" ";" untracked "${untracked}")
  # .git is a folder, or in a linked work tree a file.
  list(APPEND CPACK_IGNORE_FILES "^${CPACK_WINTITLES_SOURCE_DIR}/\\.git(/|$)")
  foreach(path IN LISTS untracked)
    if(path)
      string(REGEX REPLACE "([][+.*?()^$|\\\\])" "\\\\\\1" pattern "${path}")
      # A folder (it ends in /) goes with everything in it.
      if(NOT path MATCHES "/$")
        string(APPEND pattern "$")
      endif()
      list(APPEND CPACK_IGNORE_FILES "^${CPACK_WINTITLES_SOURCE_DIR}/${pattern}")
    endif()
  endforeach()
endif()

# A .deb's dependencies come from dpkg-shlibdeps: without it CPack would
# make a package that names only libsystemd0.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps not found: install dpkg-dev to make the .deb")
  endif()
endif()
