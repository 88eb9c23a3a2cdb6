# The settings-page run against the look-up server: lookup-server start in a fresh folder, the
# page run of the SQL-layer tests with its home kept in the folder, then its two pictures and
# the connection string it printed with the source filter built on page 1.
#   cmake -DSERVER=.../lookup-server -DTESTS=.../lookupsql_tests -DWORK=folder -P pagerun.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/home")
# The server's tools write into the run's home as the tests do, never into the user's.
set(ENV{QUORVIX_HOME} "${WORK}/home")
execute_process(COMMAND "${SERVER}" start "${WORK}/server" RESULT_VARIABLE started OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT started EQUAL 0)
  message(FATAL_ERROR "lookup-server start failed: ${out}")
endif()
set(ENV{QV_LOOKUP_SERVER} "${WORK}/server")
set(ENV{QV_TEST_KEEP_HOME} "${WORK}/home")
execute_process(COMMAND "${TESTS}" --gtest_brief=1 --gtest_filter=LookUpSettingsPages.*
                RESULT_VARIABLE tested OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
execute_process(COMMAND "${SERVER}" stop "${WORK}/server")
message(STATUS "${printed}")
if(NOT tested EQUAL 0)
  message(FATAL_ERROR "the settings-page run failed against the look-up server")
endif()
foreach(picture page1.png page2.png)
  if(NOT EXISTS "${WORK}/home/settings-pages/${picture}")
    message(FATAL_ERROR "no ${picture} in ${WORK}/home/settings-pages")
  endif()
endforeach()
string(FIND "${printed}" "\"Status\"=\"approved\"" at)
if(at LESS 0)
  message(FATAL_ERROR "the printed connection string lacks the source filter")
endif()
message(STATUS "pictures: ${WORK}/home/settings-pages")
