# add_python_test_groups(PREFIX SCRIPT ENVIRONMENT GROUP...): one CTest test
# per test class of a Python end-to-end script; exit status 77 is a skip.
find_program(PYTHON3 python3 REQUIRED)

function(add_python_test_groups prefix script environment)
  foreach(group ${ARGN})
    add_test(NAME ${prefix}.${group} COMMAND ${PYTHON3} ${script} ${group})
    set_tests_properties(${prefix}.${group} PROPERTIES
        SKIP_RETURN_CODE 77 ENVIRONMENT "${environment}" TIMEOUT 300)
  endforeach()
endfunction()

# The release of the machine the tests run on, as /etc/os-release gives
# it: debian12, debian13 or unstable (testing, which has no number, too).
set(WINTITLES_HOST_RELEASE unstable)
if(EXISTS /etc/os-release)
  file(STRINGS /etc/os-release version_id REGEX "^VERSION_ID=")
  if(version_id MATCHES "\"([0-9]+)\"")
    set(WINTITLES_HOST_RELEASE debian${CMAKE_MATCH_1})
  endif()
endif()

# add_release_test_groups(PREFIX SCRIPT ENVIRONMENT RELEASE GROUP...): the
# same groups run in the Debian tree of a release that the test command
# holds, as PREFIX.RELEASE.GROUP. Debian 12's run on this machine's own
# compositors where it is Debian 12, and in a tree elsewhere.
option(WINTITLES_RELEASE_TESTS "Test the packages installed in the Debian trees" ON)
function(add_release_test_groups prefix script environment release)
  if(NOT WINTITLES_RELEASE_TESTS OR
     (release STREQUAL "debian12" AND WINTITLES_HOST_RELEASE STREQUAL "debian12"))
    return()
  endif()
  foreach(group ${ARGN})
    add_test(NAME ${prefix}.${release}.${group} COMMAND ${PYTHON3} ${script} ${group})
    set_tests_properties(${prefix}.${release}.${group} PROPERTIES
        SKIP_RETURN_CODE 77 ENVIRONMENT "${environment};RELEASE=${release}" TIMEOUT 600)
  endforeach()
endfunction()
