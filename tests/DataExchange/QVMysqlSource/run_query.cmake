# Runs query.js with bin/cscript against a private MariaDB server started in WORK/db (a terms
# table of three rows, one of them Greek) in a private home; its output must equal EXPECTED.
# The password goes to the script on its standard input.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)
set(ENV{QUORVIX_HOME} ${WORK}/home)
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
  "CREATE TABLE terms (id INT NOT NULL, source VARCHAR(40) NULL, target VARCHAR(40) NULL) CHARACTER SET utf8mb4;\n"
  "INSERT INTO terms VALUES (1, 'Koagel', 'clot'), (2, 'Θρόμβος', NULL), (3, 'O''Brien', '\"quoted\"');\n")
execute_process(COMMAND ${TESTDB} sql ${WORK}/db INPUT_FILE ${WORK}/table.sql RESULT_VARIABLE code
  OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(code EQUAL 0)
  file(WRITE ${WORK}/db/password "${QVDB_PASSWORD}\n")
  execute_process(COMMAND ${CSCRIPT} //nologo ${SCRIPT} 127.0.0.1:${QVDB_PORT} ${QVDB_DATABASE} ${QVDB_USER}
    INPUT_FILE ${WORK}/db/password RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(REMOVE ${WORK}/db/password)
endif()
execute_process(COMMAND ${TESTDB} stop ${WORK}/db)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the script answered ${code}\n${out}\n${err}")
endif()
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "output differs from ${EXPECTED}:\n${out}\n${err}")
endif()
message(STATUS "${out}")
