# The look-up SQL layer's check: the look-up server in a fresh folder, the SQL-layer tests against
# it, then the term the end-to-end case wrote, read back with the server's own client.
#   cmake -DSERVER=.../lookup-server -DTESTS=.../lookupsql_tests -DWORK=folder -P check.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/home")
# The server's tools keep what they write (a driver's entry, protected passwords) in the run's
# own home, never in the user's.
set(ENV{QUORVIX_HOME} "${WORK}/home")
execute_process(COMMAND "${SERVER}" start "${WORK}/server" RESULT_VARIABLE started OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT started EQUAL 0)
  message(FATAL_ERROR "lookup-server start failed: ${out}")
endif()
set(ENV{QV_LOOKUP_SERVER} "${WORK}/server")
execute_process(COMMAND "${TESTS}" --gtest_brief=1 --gtest_filter=LookUpServer.* RESULT_VARIABLE tested)
execute_process(COMMAND "${SERVER}" sql "${WORK}/server" "SELECT text FROM term WHERE text='O''Neil'"
                RESULT_VARIABLE queried OUTPUT_VARIABLE rows ERROR_VARIABLE problem)
execute_process(COMMAND "${SERVER}" stop "${WORK}/server")
if(NOT tested EQUAL 0)
  message(FATAL_ERROR "the SQL-layer tests failed against the look-up server")
endif()
if(NOT queried EQUAL 0)
  message(FATAL_ERROR "lookup-server sql failed: ${problem}")
endif()
if(NOT rows STREQUAL "O'Neil\n")
  message(FATAL_ERROR "expected one row \"O'Neil\", got: [${rows}]")
endif()
message(STATUS "one row: ${rows}")
