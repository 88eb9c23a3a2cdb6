# Runs bin/cscript on a script that builds a project from a document and a configuration,
# saves the configuration and the project, loads the project into a new one and checks it:
# the run has the checks the configuration names. The module of test checks reports one
# finding per segment; the first configuration names another module only.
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
foreach(kind off on)
  # The module's two checks by their class ids, or a module that is not installed.
  if(kind STREQUAL "on")
    set(entries "<File Active=\"1\" clsid=\"{3F0A6C21-8E54-4B1D-9A70-112C5D8E4001}\">QVTestRunChecks.dll</File>"
                "<File Active=\"1\" clsid=\"{3F0A6C21-8E54-4B1D-9A70-112C5D8E4002}\">QVTestRunChecks.dll</File>")
  else()
    set(entries "<File Active=\"1\">QVNoSuchCheck.dll</File>")
  endif()
  string(JOIN "" entries ${entries})
  file(WRITE ${WORK}/${kind}.qvconfig "<?xml version=\"1.0\" encoding=\"utf-8\"?><page Name=\"Wizard\" "
    "clsid=\"{39BF2675-1A37-4846-A22A-BBDF62831CC3}\"><page Name=\"Settings\" config=\"1\"/><page Name=\"Checks\" "
    "clsid=\"{4CCF6975-4DBE-4AE1-BA5F-711E423787DB}\"><Active>${entries}</Active></page></page>")
endforeach()
file(WRITE ${WORK}/config.js
  "var app = new ActiveXObject(\"Quorvix\").Application;\n"
  "app.NoUI = 1;\n"
  "var ps = app.DlgProjectSettings;\n"
  "ps.New();\n"
  "ps.AddFile(\"${WORK}/doc.xlf\", 1033, 1031);\n"
  "var applied = ps.LoadConfiguration(\"${WORK}/off.qvconfig\");\n"
  "var config = ps.Save(\"${WORK}/a.qvconfig\");\n"
  "var saved = ps.Save(\"${WORK}/p.qvproject\");\n"
  "ps.New();\n"
  "var loaded = ps.Load(\"${WORK}/p.qvproject\");\n"
  "app.Analyse(0);\n"
  "var off = app.ErrorList.Count();\n"
  "ps.LoadConfiguration(\"${WORK}/on.qvconfig\");\n"
  "app.Analyse(0);\n"
  "var on = app.ErrorList.Count();\n"
  "WScript.Echo(applied, config, saved, loaded, ps.ImportFiles, off, on);\n")
set(ENV{QUORVIX_HOME} ${WORK}/home)
execute_process(COMMAND ${CSCRIPT} //nologo ${WORK}/config.js OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc
                TIMEOUT 120)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^1 1 1 1 1 0 3\n$")
  message(FATAL_ERROR "cscript answered ${rc}: [${out}] [${err}]")
endif()
file(READ ${WORK}/a.qvconfig config)
if(NOT config MATCHES "config=\"1\"" OR NOT config MATCHES "QVNoSuchCheck.dll")
  message(FATAL_ERROR "the saved configuration: [${config}]")
endif()
file(REMOVE_RECURSE ${WORK})
