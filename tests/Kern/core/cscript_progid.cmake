# Runs bin/cscript on a script that creates the core by its ProgID in a fresh
# $QUORVIX_HOME and checks what it prints.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/progid.js "var c = new ActiveXObject(\"Quorvix\"); WScript.Echo(c.Version, c.Application != null)\n")
set(ENV{QUORVIX_HOME} ${WORK}/home)
execute_process(COMMAND ${CSCRIPT} //nologo ${WORK}/progid.js OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc
                TIMEOUT 60)
file(REMOVE_RECURSE ${WORK})
if(NOT rc EQUAL 0 OR NOT out STREQUAL "10.0.2019.64 true\n")
  message(FATAL_ERROR "cscript answered ${rc}: [${out}] [${err}]")
endif()
