# Runs check.js through bin/cscript in a fresh $QUORVIX_HOME: the plug-in's version, its id
# and an empty line for the password just set.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)
set(ENV{QUORVIX_HOME} ${WORK}/home)
execute_process(COMMAND ${CSCRIPT} //nologo ${CMAKE_CURRENT_LIST_DIR}/check.js
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 120)
file(REMOVE_RECURSE ${WORK})
set(expected "LookUp (1.003.000)\n{12D1BDAF-0EAC-4807-8460-0AAECAFE9815}\n\n")
if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "check.js answered ${rc}\n--- out\n${out}\n--- err\n${err}")
endif()
