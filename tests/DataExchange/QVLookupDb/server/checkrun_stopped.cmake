# The check run over a look-up server that stops answering (SIGSTOP) once the project is
# written: with small time-outs (statements 2 s, look-up jobs 4 s, a stop 1 s) examples/check.js
# ends on its own, within its bound, with exit code 3 and the word that the term source was not
# read; never "No findings." with 0.
#   cmake -DSERVER=... -DCSCRIPT=... -DSOURCE=... -DVALUES=... -DWORK=folder -P checkrun_stopped.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/home" "${WORK}/odbc")
file(WRITE "${WORK}/odbc/odbcinst.ini"
     "[MariaDB]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so\nDontDLClose=1\n")
file(WRITE "${WORK}/odbc/odbc.ini" "")
set(ENV{ODBCSYSINI} "${WORK}/odbc")
set(ENV{ODBCINSTINI} "odbcinst.ini")
set(ENV{ODBCINI} "${WORK}/odbc/odbc.ini")
set(ENV{QV_LOOKUP_ODBC_DRIVER} "MariaDB")
set(ENV{QUORVIX_HOME} "${WORK}/home")
set(ENV{QV_LOOKUP_VALUES} "${VALUES}")
set(ENV{QV_LOOKUP_TIMEOUTS} "2,4,1")
set(T "${WORK}/server")
execute_process(COMMAND "${SERVER}" start "${T}" RESULT_VARIABLE started OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT started EQUAL 0 OR NOT EXISTS "${T}/lookup.qvproject" OR NOT EXISTS "${T}/server.pid")
  execute_process(COMMAND "${SERVER}" stop "${T}")
  message(FATAL_ERROR "lookup-server start did not write the project: ${out}")
endif()
file(READ "${T}/server.pid" pid)
string(STRIP "${pid}" pid)
execute_process(COMMAND kill -STOP "${pid}")
# The bound: the check's own work and a few time-outs of the source; far below the test's.
execute_process(COMMAND "${CSCRIPT}" //nologo "${SOURCE}/examples/check.js" --list "${T}/lookup.qvproject"
                OUTPUT_VARIABLE run ERROR_VARIABLE runErr RESULT_VARIABLE rc TIMEOUT 120)
# Resumed before it is stopped: a stopped server answers no shutdown either.
execute_process(COMMAND kill -CONT "${pid}")
execute_process(COMMAND "${SERVER}" stop "${T}")
set(context "check.js answered ${rc}\n--- out\n${run}\n--- err\n${runErr}")
if(NOT rc EQUAL 3)
  message(FATAL_ERROR "expected exit code 3 (a document not checked whole): ${context}")
endif()
string(FIND "${runErr}" "not checked whole" unchecked)
string(FIND "${runErr}" "The term book cannot be opened" unread)
if(unchecked EQUAL -1 OR unread EQUAL -1)
  message(FATAL_ERROR "expected the unread term source on standard error: ${context}")
endif()
file(REMOVE_RECURSE "${WORK}")
