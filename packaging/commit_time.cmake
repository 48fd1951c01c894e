# The time the source was committed, for SOURCE_DATE_EPOCH: in an unpacked
# source package the time it records (packaging/source_date_epoch), else
# in the checkout the last commit's, from git; empty where neither tells.
# Included by source_files.cmake; `cmake -DWINTITLES_SOURCE=DIR -P
# packaging/commit_time.cmake` prints it, for a build where git is not.
function(wintitles_commit_time source out)
  set(epoch "")
  if(EXISTS "${source}/packaging/source_date_epoch")
    file(STRINGS "${source}/packaging/source_date_epoch" epoch LIMIT_COUNT 1)
  else()
    # Only the checkout's own repository, not one it lies in. Git's own
    # check of the repository's owner stands: another user's repository
    # may configure commands that git would run.
    execute_process(
        COMMAND git rev-parse --show-prefix
        WORKING_DIRECTORY "${source}"
        OUTPUT_VARIABLE prefix RESULT_VARIABLE failed ERROR_QUIET
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT failed AND prefix STREQUAL "")
      execute_process(
          COMMAND git log -1 --format=%ct
          WORKING_DIRECTORY "${source}"
          OUTPUT_VARIABLE epoch ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    set(epoch "")
  endif()
  set(${out} "${epoch}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  wintitles_commit_time("${WINTITLES_SOURCE}" epoch)
  if(epoch)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${epoch}")
  endif()
endif()
