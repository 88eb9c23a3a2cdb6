# The relations module loaded by the real core from bin/: a copy of the sample project whose
# learning page gives the module a relation file (Sicherungsdateien stands in the concept
# related to "drive") is checked; then the module picks candidate 1 for "drive" and, after a
# reset without source terms, none. A relation file that bears on none of the sample's
# terms changes none of its findings: the sample checked with it gives the findings kept for
# the sample alone.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)
file(COPY ${SOURCE}/examples/demo DESTINATION ${WORK})
set(ENV{QUORVIX_HOME} ${WORK}/home)
file(WRITE ${WORK}/links.csv
     "a;b;c;d;e;f;g;h;i\r\n1;1;2;drive;backup files;1033;1033;;\r\n2;4;1;Sicherungsdateien;Laufwerk;1031;1031;;\r\n")
file(READ ${WORK}/demo/demo.qvproject project)
string(REGEX REPLACE "</page>[ \n]*$"
       "<page Name=\"Learning\" clsid=\"{C2992AAB-9DC8-43A2-8279-F6E5191DDB32}\"><page Name=\"Relations\" clsid=\"{F26681AE-4E6C-E2E5-830F-0EABCF803662}\"><val Name=\"csv-source\">${WORK}/links.csv</val></page></page></page>\n"
       project "${project}")
file(WRITE ${WORK}/demo/links.qvproject "${project}")
execute_process(COMMAND ${CSCRIPT} //nologo ${CMAKE_CURRENT_LIST_DIR}/check.js ${WORK}/demo/links.qvproject
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 300)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "1\nnull\n")
  message(FATAL_ERROR "expected \"1\" then \"null\" (${rc}):\n${out}\n--- err\n${err}")
endif()

file(WRITE ${WORK}/unrelated.csv
     "a;b;c;d;e;f;g;h;i\r\n1;1;2;invoice;due date;1033;1033;;\r\n2;4;1;Rechnung;Zahlungsziel;1031;1031;;\r\n")
string(REPLACE "${WORK}/links.csv" "${WORK}/unrelated.csv" unrelated "${project}")
file(WRITE ${WORK}/demo/unrelated.qvproject "${unrelated}")
execute_process(COMMAND ${CSCRIPT} //nologo ${SOURCE}/tests/examples/findings.js ${WORK}/demo/unrelated.qvproject
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 300)
file(READ ${SOURCE}/tests/examples/identity/demo.findings expected)
if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
  file(WRITE ${WORK}/unrelated.findings "${out}")
  message(FATAL_ERROR "the sample with an unrelated relation file gives other findings than alone (${rc}); "
                      "they are in ${WORK}/unrelated.findings\n${err}")
endif()
