# Runs pane.js through bin/cscript on a document of a fresh folder in a fresh $QUORVIX_HOME:
# the script pane adds a comment to segment 3, which then has three.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)
set(ENV{QUORVIX_HOME} ${WORK}/home)
execute_process(COMMAND ${CSCRIPT} //nologo ${CMAKE_CURRENT_LIST_DIR}/pane.js ${WORK}/guide.ttx
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 120)
set(context "pane.js answered ${rc}\n--- out\n${out}\n--- err\n${err}")
if(NOT rc EQUAL 0 OR NOT out STREQUAL "3\n")
  message(FATAL_ERROR "segment 3 should have three comments: ${context}")
endif()
file(READ ${WORK}/guide.qvcomment saved HEX)
file(REMOVE_RECURSE ${WORK})
if(saved STREQUAL "")
  message(FATAL_ERROR "the side file was not written: ${context}")
endif()
