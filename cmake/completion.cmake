# Writes CONFNODO's bash completion from its template, with the setting names that
# the program NAMES prints (one a line) in place of @CONFNODO_NAMES@.
#   cmake -DNAMES=<settingnames> -DTEMPLATE=<in> -DOUTPUT=<out> -P completion.cmake
execute_process(COMMAND ${NAMES} OUTPUT_VARIABLE names RESULT_VARIABLE failed)
if(failed OR names STREQUAL "")
  message(FATAL_ERROR "${NAMES} printed no setting names")
endif()
string(STRIP "${names}" names)
string(REPLACE "\n" " " CONFNODO_NAMES "${names}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
