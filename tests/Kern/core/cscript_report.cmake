# Runs bin/cscript on a script that loads a project, checks it and has the core write a
# report without a user interface, twice: first with a test report plug-in that answers
# IReport alone (its file written through the stream the core opens), then with the HTML
# report of the build, chosen by its class.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home/AppData/Roaming/Quorvix ${WORK}/html)

include(${CMAKE_CURRENT_LIST_DIR}/cscript_project.cmake)

# One run: the plug-in folder holds the given modules; the script's output must match.
function(run_report name modules call expected)
  file(REMOVE_RECURSE ${WORK}/${name})
  file(MAKE_DIRECTORY ${WORK}/${name})
  foreach(module ${modules})
    get_filename_component(file ${module} NAME)
    file(CREATE_LINK ${module} ${WORK}/${name}/${file} SYMBOLIC)
  endforeach()
  file(WRITE ${WORK}/home/AppData/Roaming/Quorvix/QVFront.xml
    "<config><Common><page Name=\"General\"><page Name=\"Paths\"><Path name=\"Binaries64\">${WORK}/${name}</Path>"
    "</page></page></Common></config>")
  file(WRITE ${WORK}/${name}.js
    "var app = new ActiveXObject(\"Quorvix\").Application;\n"
    "app.NoUI = 1;\n"
    "var loaded = app.DlgProjectSettings.Load(\"${WORK}/demo.qvproject\");\n"
    "var run = app.Analyse(0);\n"
    "var file = ${call};\n"
    "WScript.Echo(loaded, run, file);\n")
  set(ENV{QUORVIX_HOME} ${WORK}/home)
  execute_process(COMMAND ${CSCRIPT} //nologo ${WORK}/${name}.js WORKING_DIRECTORY ${WORK}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 120)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "${expected}")
    message(FATAL_ERROR "${name}: cscript answered ${rc}: [${out}] [${err}]")
  endif()
  set(answer "${out}" PARENT_SCOPE)
endfunction()

# The test report: "out" becomes out.html in the script's folder, written through the stream.
run_report(testreport "${TESTREPORT}" "app.CreateReport(\"out\", 1)" "^1 1 out.html\n$")
file(READ ${WORK}/out.html page)
if(NOT page STREQUAL "<html><body>3 findings</body></html>\n")
  message(FATAL_ERROR "out.html holds [${page}]")
endif()

# The HTML report names its own files beside the requested name, answers the evaluation's,
# and counts the run's three findings.
run_report(htmlreport "${HTMLREPORT}"
  "app.CreateReport(\"${WORK}/html/out\", 1, \"{98450E73-5365-49A5-AD61-D29557CB2C0A}\")"
  "^1 1 ${WORK}/html/[A-Z]+\\.htm\n$")
string(REGEX REPLACE "^1 1 (.*)\n$" "\\1" written "${answer}")
if(NOT EXISTS ${written})
  message(FATAL_ERROR "the HTML report answered ${written}, which does not exist")
endif()
file(READ ${written} page)
if(NOT page MATCHES "<html" OR NOT page MATCHES "<th>Findings</th><td class=\"number\">3</td>")
  message(FATAL_ERROR "the HTML report ${written} holds no findings: [${page}]")
endif()
file(REMOVE_RECURSE ${WORK})
