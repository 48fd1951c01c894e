# Run by cpack once the files are staged, before they are packed: a source
# package records the time its time stamps come from, for builds where
# there is no git, and the packages' modes do not depend on the umask or
# the checkout's (644, and 755 for folders and what the owner may run).
if(CPACK_INSTALLED_DIRECTORIES)
  file(WRITE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/packaging/source_date_epoch"
       "$ENV{SOURCE_DATE_EPOCH}\n")
endif()
execute_process(COMMAND chmod -R u=rwX,go=rX "${CPACK_TEMPORARY_INSTALL_DIRECTORY}"
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not set the modes in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
