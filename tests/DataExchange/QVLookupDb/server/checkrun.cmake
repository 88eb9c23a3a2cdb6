# The check run over the look-up server, in a fresh folder and $QUORVIX_HOME: lookup-server start
# writes lookup.qvproject; examples/check.js --list lists the terminology check's finding for the
# prohibited German term "Binde" in segment 1, nothing for segment 2, which uses the preferred pair
# dressing/Verband, and the context finding for segment 3, whose "Wundauflage" is not the
# preferred rendering; no clear password reaches the project. The MariaDB ODBC driver comes from
# a private driver list that keeps it loaded (what it leaks then has a name).
#   cmake -DSERVER=... -DCSCRIPT=... -DSOURCE=... -DVALUES=... -DWORK=folder -P checkrun.cmake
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
set(T "${WORK}/server")
execute_process(COMMAND "${SERVER}" start "${T}" RESULT_VARIABLE started OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT started EQUAL 0 OR NOT EXISTS "${T}/lookup.qvproject")
  execute_process(COMMAND "${SERVER}" stop "${T}")
  message(FATAL_ERROR "lookup-server start did not write the project: ${out}")
endif()
execute_process(COMMAND "${CSCRIPT}" //nologo "${SOURCE}/examples/check.js" --list "${T}/lookup.qvproject"
                OUTPUT_VARIABLE run ERROR_VARIABLE runErr RESULT_VARIABLE rc TIMEOUT 180)
file(READ "${T}/lookup.project" secrets)
file(READ "${T}/lookup.qvproject" project)
execute_process(COMMAND "${SERVER}" stop "${T}")
set(context "check.js answered ${rc}\n--- out\n${run}\n--- err\n${runErr}")
foreach(key LOOKUP_LOGIN_PASSWORD LOOKUP_CHECK_PASSWORD)
  if(NOT secrets MATCHES "${key}=([0-9a-f]+)")
    message(FATAL_ERROR "lookup.project has no ${key}")
  endif()
  string(FIND "${project}" "${CMAKE_MATCH_1}" clear)
  if(NOT clear EQUAL -1)
    message(FATAL_ERROR "lookup.qvproject holds ${key} in the clear")
  endif()
endforeach()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the check run failed: ${context}")
endif()
# The rows of the finding list: "1) lookup.xlf  SEGMENT  ERROR-ID  Terminology  MESSAGE".
set(found "")
string(REPLACE "\n" ";" lines "${run}")
foreach(line ${lines})
  if(line MATCHES "^1\\) lookup\\.xlf +([0-9]+) +([0-9.]+) +Terminology +(.*[^ ]) *$")
    list(APPEND found "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
  endif()
endforeach()
set(expected "1 1.1 Watch list word" "3 1.1.1.11 context-dependent term")
if(NOT found STREQUAL expected)
  string(REPLACE ";" "\n" f "${found}")
  message(FATAL_ERROR "expected the prohibited term in segment 1 and the context finding in segment 3, "
                      "got:\n${f}\n${context}")
endif()
file(REMOVE_RECURSE "${WORK}")
