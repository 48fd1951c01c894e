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

# add_release_test_groups(PREFIX SCRIPT ENVIRONMENT RELEASE GROUP...): the
# same groups run in the Debian tree of another release (debian13 or
# unstable) that the test command holds, as PREFIX.RELEASE.GROUP.
option(WINTITLES_RELEASE_TESTS "Test the packages installed in the Debian trees" ON)
function(add_release_test_groups prefix script environment release)
  if(NOT WINTITLES_RELEASE_TESTS)
    return()
  endif()
  foreach(group ${ARGN})
    add_test(NAME ${prefix}.${release}.${group} COMMAND ${PYTHON3} ${script} ${group})
    set_tests_properties(${prefix}.${release}.${group} PROPERTIES
        SKIP_RETURN_CODE 77 ENVIRONMENT "${environment};RELEASE=${release}" TIMEOUT 600)
  endforeach()
endfunction()
