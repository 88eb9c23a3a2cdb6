# Runs a script with bin/cscript against a private MariaDB server started in WORK/db (a table
# "t" of three rows), with a private ODBC driver list; its output must equal EXPECTED. The
# script gets port, user and database as arguments and the password on its standard input.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home ${WORK}/odbc)
set(ENV{QUORVIX_HOME} ${WORK}/home)
set(lib /usr/lib/x86_64-linux-gnu/odbc)
# DontDLClose keeps the driver loaded to the end: what it leaks then has a name.
file(WRITE ${WORK}/odbc/odbcinst.ini "[MariaDB]\nDriver=${lib}/libmaodbc.so\nDontDLClose=1\n")
file(WRITE ${WORK}/odbc/odbc.ini "")
set(ENV{ODBCSYSINI} ${WORK}/odbc)
set(ENV{ODBCINI} ${WORK}/odbc/odbc.ini)
execute_process(COMMAND ${TESTDB} start ${WORK}/db RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the test server did not start: ${out}${err}")
endif()
file(STRINGS ${WORK}/db/server.env env)
foreach(line IN LISTS env)
  if(line MATCHES "^([A-Z_]+)=(.*)$")
    set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endif()
endforeach()
file(WRITE ${WORK}/table.sql
  "CREATE TABLE t (id INT NOT NULL, term VARCHAR(40) NULL);\n"
  "INSERT INTO t VALUES (1, 'Koagel'), (2, NULL), (3, 'Größe');\n")
execute_process(COMMAND ${TESTDB} sql ${WORK}/db INPUT_FILE ${WORK}/table.sql RESULT_VARIABLE code
  OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(code EQUAL 0)
  file(WRITE ${WORK}/db/password "${QVDB_PASSWORD}\n")
  execute_process(COMMAND ${CSCRIPT} //nologo ${SCRIPT} ${QVDB_PORT} ${QVDB_USER} ${QVDB_DATABASE}
    INPUT_FILE ${WORK}/db/password RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(REMOVE ${WORK}/db/password)
endif()
execute_process(COMMAND ${TESTDB} stop ${WORK}/db)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the script answered ${code}\n${out}\n${err}")
endif()
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "output differs from ${EXPECTED}:\n${out}")
endif()
message(STATUS "${out}")
