# Runs bin/cscript on a script that loads a project through the core's scripting model and
# checks it twice without a user interface: the plug-in folder the profile names holds the
# XLIFF filter and the module of test checks, whose plug-in reports one finding per segment.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/plugins ${WORK}/home/AppData/Roaming/Quorvix)
foreach(module ${PLUGINS})
  get_filename_component(name ${module} NAME)
  file(CREATE_LINK ${module} ${WORK}/plugins/${name} SYMBOLIC)
endforeach()
file(WRITE ${WORK}/home/AppData/Roaming/Quorvix/QVFront.xml
  "<config><Common><page Name=\"General\"><page Name=\"Paths\"><Path name=\"Binaries64\">${WORK}/plugins</Path>"
  "</page></page></Common></config>")
include(${CMAKE_CURRENT_LIST_DIR}/cscript_project.cmake)
file(WRITE ${WORK}/analyse.js
  "var app = new ActiveXObject(\"Quorvix\").Application;\n"
  "app.NoUI = 1;\n"
  "var loaded = app.DlgProjectSettings.Load(\"${WORK}/demo.qvproject\");\n"
  "var first = app.Analyse(0);\n"
  "var second = app.Analyse(0);\n"
  "var list = app.ErrorList;\n"
  "WScript.Echo(loaded, first, second, list.Count());\n")
set(ENV{QUORVIX_HOME} ${WORK}/home)
execute_process(COMMAND ${CSCRIPT} //nologo ${WORK}/analyse.js OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc
                TIMEOUT 120)
# Three segments, one finding each from the module's run check; the second run replaces the
# first run's findings.
if(NOT rc EQUAL 0 OR NOT out MATCHES "^1 1 1 3\n$")
  message(FATAL_ERROR "cscript answered ${rc}: [${out}] [${err}]")
endif()
file(REMOVE_RECURSE ${WORK})
