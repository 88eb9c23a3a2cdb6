# The omission learner loaded by the real core from bin/: the sample project, with the
# learner's page set to the global selection file (omitted_translation_learning_global_project
# 1) and a profile whose "WordLists" folder holds OmittedTranslationSelectionGlobal.dat, is
# checked twice. With segment 13's source text of quickstart.html.ttx in the file's global
# noterm list the completeness check no longer reports that identical segment (1.6.1.1);
# without the file it does.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home/AppData/Roaming/Quorvix ${WORK}/lists)
file(WRITE ${WORK}/home/AppData/Roaming/Quorvix/QVFront.xml
  "<config><Common><page Name=\"General\"><page Name=\"Paths\"><Path name=\"WordLists\">${WORK}/lists</Path>"
  "</page></page></Common></config>")
file(COPY ${SOURCE}/examples/demo DESTINATION ${WORK})
set(ENV{QUORVIX_HOME} ${WORK}/home)
file(READ ${WORK}/demo/demo.qvproject project)
string(REGEX REPLACE "</page>[ \n]*$"
       "<page Name=\"Learning\" clsid=\"{C2992AAB-9DC8-43A2-8279-F6E5191DDB32}\"><page Name=\"Missing translations\" clsid=\"{4BA8F073-D0DE-3888-894E-6C32C71846C0}\"><val Name=\"omitted_translation_learning_global_project\">1</val></page></page></page>\n"
       project "${project}")
file(WRITE ${WORK}/demo/learn.qvproject "${project}")

function(check out)
  execute_process(COMMAND ${CSCRIPT} //nologo ${CMAKE_CURRENT_LIST_DIR}/endtoend.js ${WORK}/demo/learn.qvproject
                  OUTPUT_VARIABLE o ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 300)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the job failed (${rc}):\n${o}\n--- err\n${err}")
  endif()
  set(${out} "${o}" PARENT_SCOPE)
endfunction()

set(segment "quickstart\\.html\\.ttx\\|13\\|1\\.6\\.1\\.1\\|")
check(without)
if(NOT without MATCHES "${segment}")
  message(FATAL_ERROR "without the selection file the identical segment should be reported:\n${without}")
endif()

# The global file as the learner writes it, listing segment 13's source text.
file(COPY ${CMAKE_CURRENT_LIST_DIR}/OmittedTranslationSelectionGlobal.dat DESTINATION ${WORK}/lists)
check(with)
if(with MATCHES "${segment}")
  message(FATAL_ERROR "the learned source text should not be reported as identical:\n${with}")
endif()
file(REMOVE_RECURSE ${WORK})
