# The user book loaded by the real core from bin/. First a book opened from terms.csv through
# DataURI is kept as terms.csv.book-csv and written with its table definition when the run
# ends. Then, switched on as a word book of the sample project (its own term books taken out,
# so that the book is the one source of the term), its pair "network location" with a
# rendering absent from the target gives the term findings in manual.xlf that the check with
# an empty book lacks.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)
file(COPY ${SOURCE}/examples/demo DESTINATION ${WORK})
set(ENV{QUORVIX_HOME} ${WORK}/home)
file(WRITE ${WORK}/terms.csv "Source;Target\r\nnetwork location;Netzlaufwerkstelle\r\n")
execute_process(COMMAND ${CSCRIPT} //nologo ${CMAKE_CURRENT_LIST_DIR}/check.js ${WORK}/terms.csv
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 300)
set(context "check.js answered ${rc}\n--- out\n${out}\n--- err\n${err}")
if(NOT rc EQUAL 0 OR NOT out STREQUAL "${WORK}/terms.csv.book-csv\n")
  message(FATAL_ERROR "DataURI should give the book's path: ${context}")
endif()
if(NOT EXISTS ${WORK}/terms.csv.book-csv OR NOT EXISTS ${WORK}/terms.csv.book-csv.tabledef)
  message(FATAL_ERROR "the book and its definition should be written when the run ends: ${context}")
endif()
file(READ ${WORK}/terms.csv.book-csv.tabledef bytes HEX)
string(REGEX REPLACE "(..)00" "\\1" narrow "${bytes}")
foreach(piece "<tabledef>" "<field name=\"Source\"")
  string(HEX "${piece}" hex)
  string(FIND "${narrow}" "${hex}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the definition should hold ${piece}: ${context}")
  endif()
endforeach()

file(READ ${WORK}/demo/demo.qvproject project)
string(REGEX REPLACE "<wordbooks>.*</wordbooks>" "<wordbooks/>" project "${project}")
file(WRITE ${WORK}/demo/bookonly.qvproject "${project}")
function(run_check book result)
  execute_process(COMMAND ${CSCRIPT} //nologo ${CMAKE_CURRENT_LIST_DIR}/endtoend.js ${WORK}/demo/bookonly.qvproject ${book}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 300)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "endtoend.js answered ${rc}\n--- out\n${out}\n--- err\n${err}")
  endif()
  set(${result} "${out}" PARENT_SCOPE)
endfunction()
file(WRITE ${WORK}/empty.book-csv "Source;Target\r\n")
run_check(${WORK}/empty.book-csv without)
run_check(${WORK}/terms.csv.book-csv with)
set(context "--- without the pair\n${without}\n--- with it\n${with}")
string(FIND "${with}" "Switched on: 1" on)
if(on EQUAL -1)
  message(FATAL_ERROR "the book should be switched on: ${context}")
endif()
# The findings of manual.xlf at the segments of "network location" (3, 70, 75).
set(added 0)
foreach(segment 3 70 75)
  string(FIND "${with}" "manual.xlf|${segment}|1.1.1.1\n" each)
  if(each EQUAL -1)
    message(FATAL_ERROR "the pair should be missed at manual.xlf segment ${segment}: ${context}")
  endif()
  string(REGEX MATCHALL "Finding: [^|\n]*manual.xlf\\|${segment}\\|1\\.1\\.[0-9.]*" found "${with}")
  string(REGEX MATCHALL "Finding: [^|\n]*manual.xlf\\|${segment}\\|1\\.1\\.[0-9.]*" before "${without}")
  list(LENGTH found n)
  list(LENGTH before m)
  if(n GREATER m)
    set(added 1)
  endif()
endforeach()
if(NOT added)
  message(FATAL_ERROR "the book's pair should add a term finding in manual.xlf: ${context}")
endif()

# The side bar of the book: its marking switch reaches the book, and a book it opens is the
# book's.
execute_process(COMMAND ${CSCRIPT} //nologo ${CMAKE_CURRENT_LIST_DIR}/sidebar.js ${WORK}/terms.csv.book-csv
                        ${WORK}/empty.book-csv
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 300)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "0\n1\n${WORK}/empty.book-csv\n")
  message(FATAL_ERROR "the side bar should switch the marking and open the other book: sidebar.js answered ${rc}\n--- out\n${out}\n--- err\n${err}")
endif()
file(REMOVE_RECURSE ${WORK})
