# The CTest tests of the Python end-to-end scripts: one a group (a test
# class) of each script, as the script lists them (`SCRIPT --groups`, see
# tests/support/harness.py), so that a new class runs with no line here.
# Exit status 77 is a skip.
find_program(PYTHON3 python3 REQUIRED)

# The release of the machine the tests run on, by the rule the scripts and
# the harness use: debian12, debian13 or unstable. Elsewhere the groups
# tied to this machine's release are left out, with a warning.
if(NOT DEFINED WINTITLES_HOST_RELEASE)
  execute_process(COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/host_release
                  OUTPUT_VARIABLE release ERROR_VARIABLE refusal RESULT_VARIABLE status
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
  if(status EQUAL 0)
    set(WINTITLES_HOST_RELEASE ${release})
  else()
    message(WARNING "This machine is ${refusal}: the test groups that run on this "
            "machine's own release are left out; those of the Debian trees stay, and "
            "skip without the trees that scripts/test holds.")
    set(WINTITLES_HOST_RELEASE "")
  endif()
endif()

option(WINTITLES_RELEASE_TESTS "Test the packages installed in the Debian trees" ON)
if(WIN32)
  set(WINTITLES_TEST_BUILD windows)
else()
  set(WINTITLES_TEST_BUILD linux)
endif()

# add_python_tests(PREFIX SCRIPT ENVIRONMENT): a test for each place each
# group of SCRIPT runs, as its line of `SCRIPT --groups` says:
#  - host: this machine, as PREFIX.GROUP;
#  - host-RELEASE: this machine where it is RELEASE, as PREFIX.GROUP;
#  - RELEASE: the Debian tree of RELEASE that the test command holds, as
#    PREFIX.RELEASE.GROUP, with RELEASE=RELEASE in the environment, except
#    Debian 12's on a Debian 12 machine, which has no such tree (its groups
#    say host-debian12 for this machine's own);
# in the build the group's build= names (either where it names none), within
# its timeout= (else 300 seconds here, 600 in a tree).
function(add_python_tests prefix script environment)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${script} ${PROJECT_SOURCE_DIR}/tests/support/harness.py)
  execute_process(COMMAND ${PYTHON3} ${script} --groups
                  OUTPUT_VARIABLE lines RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${script} --groups failed (${status})")
  endif()
  string(REGEX REPLACE "\n$" "" lines "${lines}")
  string(REPLACE "\n" ";" lines "${lines}")
  foreach(line IN LISTS lines)
    string(REPLACE " " ";" words "${line}")
    list(POP_FRONT words group)
    set(timeout "")
    set(build "")
    set(places "")
    foreach(word IN LISTS words)
      if(word MATCHES "^timeout=([0-9]+)$")
        set(timeout ${CMAKE_MATCH_1})
      elseif(word MATCHES "^build=(linux|windows)$")
        set(build ${CMAKE_MATCH_1})
      elseif(word MATCHES "^(host|host-(debian12|debian13|unstable)|debian12|debian13|unstable)$")
        list(APPEND places ${word})
      else()
        message(FATAL_ERROR "${script} --groups: ${group}: \"${word}\" is not a place, timeout= or build=")
      endif()
    endforeach()
    if(build AND NOT build STREQUAL WINTITLES_TEST_BUILD)
      continue()
    endif()
    foreach(place IN LISTS places)
      if(place STREQUAL "host" OR place STREQUAL "host-${WINTITLES_HOST_RELEASE}")
        set(name ${prefix}.${group})
        set(test_environment "${environment}")
        set(seconds 300)
      elseif(place MATCHES "^host-")
        continue()
      elseif(NOT WINTITLES_RELEASE_TESTS OR
             (place STREQUAL "debian12" AND WINTITLES_HOST_RELEASE STREQUAL "debian12"))
        continue()
      else()
        set(name ${prefix}.${place}.${group})
        set(test_environment "${environment};RELEASE=${place}")
        set(seconds 600)
      endif()
      if(timeout)
        set(seconds ${timeout})
      endif()
      add_test(NAME ${name} COMMAND ${PYTHON3} ${script} ${group})
      set_tests_properties(${name} PROPERTIES
          SKIP_RETURN_CODE 77 ENVIRONMENT "${test_environment}" TIMEOUT ${seconds})
    endforeach()
  endforeach()
endfunction()
