# At install time: the extension, from WINTITLES_EXTENSION.in, with the
# path of the installed wintitles (WINTITLES_BIN) as a JavaScript string.
string(REPLACE "\\" "\\\\" WINTITLES_BIN "${WINTITLES_BIN}")
string(REPLACE "'" "\\'" WINTITLES_BIN "${WINTITLES_BIN}")
string(REPLACE "\n" "\\n" WINTITLES_BIN "${WINTITLES_BIN}")
configure_file(${WINTITLES_EXTENSION}.in ${WINTITLES_EXTENSION} @ONLY)
