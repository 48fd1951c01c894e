# Read by cpack for every package it makes.
#
# Every time stamp in the packages is SOURCE_DATE_EPOCH, which where it is
# not set is the time the source was committed (commit_time.cmake). CPack
# reads the variable from its own environment.
include("${CMAKE_CURRENT_LIST_DIR}/commit_time.cmake")
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  wintitles_commit_time("${CPACK_WINTITLES_SOURCE_DIR}" epoch)
  if(NOT epoch)
    string(TIMESTAMP epoch "%s" UTC)
    message(WARNING "neither git nor packaging/source_date_epoch gives the commit's time: "
                    "the package's time stamps are the time of this build")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()

# A source package (the one that copies whole directories) holds only what
# git tracks: every other file in the tree, build output and editor or
# fuzzer leftovers alike, is left out.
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

# The tools cpack runs for a package, where it makes one with GENERATORS.
function(require_tool generators tool advice)
  if(CPACK_GENERATOR MATCHES "^(${generators})$")
    find_program(WINTITLES_TOOL_${tool} ${tool})
    if(NOT WINTITLES_TOOL_${tool})
      message(FATAL_ERROR "${tool} not found: ${advice}")
    endif()
  endif()
endfunction()
# A .deb's dependencies come from dpkg-shlibdeps: without it CPack would
# make a package that names only libsystemd0.
require_tool(DEB dpkg-shlibdeps "install dpkg-dev to make the .deb")
# strip-nondeterminism puts the .deb's and the zip's headers right (see
# packed.cmake).
require_tool("DEB|ZIP" strip-nondeterminism "install it to make the package")
