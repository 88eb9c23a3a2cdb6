# The untranslatables list loaded by the real core from bin/: the sample project, with the
# terminology check's "use_untranslatable_list" and the completeness check's use of the list
# switched on and its learning page naming the list file, is checked three times. With "network
# location" and "Restore selected files" on the list, the terminology check reports the
# term in manual.xlf (it must stand unchanged, the German target translates it) and the
# completeness check no longer reports glossary.DEU segment 3, whose target repeats that
# source; with an empty list neither happens. The sample's CSV glossary approves a German
# rendering of "network location", which the check would then accept: the project copy
# leaves that glossary out, so that the list is the term's only source. A third copy names
# no term book at all: the list alone must still give the terminology findings.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)
file(COPY ${SOURCE}/examples/demo DESTINATION ${WORK})
set(ENV{QUORVIX_HOME} ${WORK}/home)
file(READ ${WORK}/demo/demo.qvproject project)
string(REGEX REPLACE "[ \n]*<book CLSID=\"{35FE5F5B[^\n]*</book>" "" project "${project}")
string(REPLACE "<val Name=\"report_recurring\">1</val>"
               "<val Name=\"report_recurring\">1</val><val Name=\"use_untranslatable_list\">1</val>" project "${project}")
string(REPLACE "<val Name=\"comp_source_equal_target\">1</val>"
               "<val Name=\"comp_source_equal_target\">1</val><val Name=\"omitted_transl_untranslatable\">1</val>"
               project "${project}")
string(REGEX REPLACE "</page>[ \n]*$"
       "<page Name=\"Learning\" clsid=\"{C2992AAB-9DC8-43A2-8279-F6E5191DDB32}\"><page Name=\"Untranslatables\" clsid=\"{9D3491E5-3542-A640-9C74-D79BD4029771}\"><val Name=\"untranslatable_file\">${WORK}/list.csv</val></page></page></page>\n"
       project "${project}")
file(WRITE ${WORK}/demo/list.qvproject "${project}")
# A copy without any term book: the list is all the terminology check has.
string(REGEX REPLACE "[ \n]*<book CLSID=\"{[^\n]*</book>" "" project "${project}")
if(project MATCHES "<book ")
  message(FATAL_ERROR "the project copy should name no term book")
endif()
file(WRITE ${WORK}/demo/nobook.qvproject "${project}")

function(check_with words out)
  if(ARGC GREATER 2)
    set(name ${ARGV2})
  else()
    set(name list)
  endif()
  file(WRITE ${WORK}/words.csv "${words}")
  execute_process(COMMAND ${CSCRIPT} //nologo ${CMAKE_CURRENT_LIST_DIR}/endtoend.js ${WORK}/demo/${name}.qvproject
                          ${WORK}/words.csv ${WORK}/list.csv
                  OUTPUT_VARIABLE o ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 300)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the job failed (${rc}):\n${o}\n--- err\n${err}")
  endif()
  set(${out} "${o}" PARENT_SCOPE)
endfunction()

check_with("Word\r\nnetwork location\r\nRestore selected files\r\n" listed)
set(context "--- with the words\n${listed}")
string(FIND "${listed}" "List: ${WORK}/list.csv\n" named)
if(named EQUAL -1)
  message(FATAL_ERROR "the module should name the project's list file: ${context}")
endif()
if(NOT listed MATCHES "manual\\.xlf\\|[0-9]+\\|1\\.1\\.[0-9.]+\\|[^\n]*\"network location\"")
  message(FATAL_ERROR "a terminology finding for \"network location\" in manual.xlf is missing: ${context}")
endif()
if(listed MATCHES "glossary\\.DEU\\|3\\|1\\.6\\.1\\.1\\|")
  message(FATAL_ERROR "the listed source \"Restore selected files\" should not be reported as identical: ${context}")
endif()

check_with("Word\r\n" empty)
set(context "--- with an empty list\n${empty}")
if(empty MATCHES "\"network location\"")
  message(FATAL_ERROR "an empty list should add no term: ${context}")
endif()
if(NOT empty MATCHES "glossary\\.DEU\\|3\\|1\\.6\\.1\\.1\\|")
  message(FATAL_ERROR "without the list the identical segment should be reported: ${context}")
endif()

# The list alone, no term book: the term translated in manual.xlf is reported as not found,
# the listed source that glossary.DEU segment 3 keeps unchanged is not.
check_with("Word\r\nnetwork location\r\nRestore selected files\r\n" alone nobook)
set(context "--- with the words and no term book\n${alone}")
if(NOT alone MATCHES "manual\\.xlf\\|[0-9]+\\|1\\.1\\.1\\.1\\|[^\n]*\"network location\"")
  message(FATAL_ERROR "without a term book the listed \"network location\" should still be reported: ${context}")
endif()
if(alone MATCHES "glossary\\.DEU\\|3\\|1\\.1\\.")
  message(FATAL_ERROR "the listed term kept unchanged in glossary.DEU segment 3 should not be reported: ${context}")
endif()
file(REMOVE_RECURSE ${WORK})
