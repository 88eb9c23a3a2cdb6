# The findings of every check of the bundled sample project stay what they were: the sample
# itself and a small generated en-US to de-DE document (misspellings repeated across
# segments, hyphenated compounds, words kept from the source, abbreviations, numbers, tags,
# terms) checked with the sample's check list, each finding (document, segment, identifier,
# check, message, value and shown value, in the error list's order) against the list kept in
# identity/.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)
file(COPY ${SOURCE}/examples/demo DESTINATION ${WORK})
file(COPY ${SOURCE}/tests/examples/identity/generated.xlf DESTINATION ${WORK}/demo)
set(ENV{QUORVIX_HOME} ${WORK}/home)
file(READ ${WORK}/demo/demo.qvproject text)
string(REGEX REPLACE "(<ImportFiles[^>]*>).*(</ImportFiles>)"
       "\\1<File link=\"-1\" srclang=\"1033\" dstlang=\"1031\" flags=\"1\">generated.xlf</File>\\2" text "${text}")
file(WRITE ${WORK}/demo/generated.qvproject "${text}")
foreach(project demo generated)
  execute_process(COMMAND ${CSCRIPT} //nologo ${SOURCE}/tests/examples/findings.js ${WORK}/demo/${project}.qvproject
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 300)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the check of ${project}.qvproject failed (${rc}): ${err}")
  endif()
  file(READ ${SOURCE}/tests/examples/identity/${project}.findings expected)
  if(NOT out STREQUAL expected)
    file(WRITE ${WORK}/${project}.findings "${out}")
    message(FATAL_ERROR "the findings of ${project}.qvproject differ from identity/${project}.findings; "
                        "the run's are in ${WORK}/${project}.findings")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
