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
