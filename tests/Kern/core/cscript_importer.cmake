# Runs bin/cscript on a script that reads a foreign configuration through an importer module:
# the importer stands in the core's own folder (a folder of links to the program's files,
# the test importer among them), takes ".tcfg" files naming checks and hands out a
# configuration. The project saved with it and loaded again runs only the checks it named.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/bin ${WORK}/plugins ${WORK}/home/AppData/Roaming/Quorvix)
# The program's modules as links of their own files (not symbolic: the core's folder is where
# the link stands), so that the core's folder holds the importer too.
file(GLOB modules ${BIN}/*.dll ${BIN}/*.so)
foreach(module ${modules} ${IMPORTER})
  get_filename_component(name ${module} NAME)
  file(CREATE_LINK ${module} ${WORK}/bin/${name} RESULT linked)
  if(NOT linked EQUAL 0)
    message(FATAL_ERROR "cannot link ${module}: ${linked}")
  endif()
endforeach()
foreach(module ${PLUGINS})
  get_filename_component(name ${module} NAME)
  file(CREATE_LINK ${module} ${WORK}/plugins/${name} SYMBOLIC)
endforeach()
file(WRITE ${WORK}/home/AppData/Roaming/Quorvix/QVFront.xml
  "<config><Common><page Name=\"General\"><page Name=\"Paths\"><Path name=\"Binaries64\">${WORK}/plugins</Path>"
  "</page></page></Common></config>")
include(${CMAKE_CURRENT_LIST_DIR}/cscript_project.cmake)
# The module's two checks by their class ids, or a module that is not installed.
file(WRITE ${WORK}/on.tcfg "QVTestRunChecks.dll {3F0A6C21-8E54-4B1D-9A70-112C5D8E4001}\n"
  "QVTestRunChecks.dll {3F0A6C21-8E54-4B1D-9A70-112C5D8E4002}\n")
file(WRITE ${WORK}/off.tcfg "QVNoSuchCheck.dll\n")
foreach(kind on off)
  file(WRITE ${WORK}/${kind}.js
    "var app = new ActiveXObject(\"Quorvix\").Application;\n"
    "app.NoUI = 1;\n"
    "var ps = app.DlgProjectSettings;\n"
    "ps.New();\n"
    "ps.AddFile(\"${WORK}/doc.xlf\", 1033, 1031);\n"
    "var applied = ps.LoadConfiguration(\"${WORK}/${kind}.tcfg\");\n"
    "var config = ps.Save(\"${WORK}/${kind}.qvconfig\");\n"
    "var saved = ps.Save(\"${WORK}/${kind}.qvproject\");\n"
    "ps.New();\n"
    "var loaded = ps.Load(\"${WORK}/${kind}.qvproject\");\n"
    "app.Analyse(0);\n"
    "WScript.Echo(applied, config, saved, loaded, ps.ImportFiles, app.ErrorList.Count());\n")
  set(ENV{QUORVIX_HOME} ${WORK}/home)
  # The platform library, and through it the program's modules, from the folder of links.
  set(ENV{LD_LIBRARY_PATH} ${WORK}/bin)
  execute_process(COMMAND ${CSCRIPT} //nologo ${WORK}/${kind}.js OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE rc TIMEOUT 180)
  if(kind STREQUAL "on")
    set(expected "^1 1 1 1 1 3\n$")
  else()
    set(expected "^1 1 1 1 1 0\n$")
  endif()
  if(NOT rc EQUAL 0 OR NOT out MATCHES "${expected}")
    message(FATAL_ERROR "cscript (${kind}) answered ${rc}: [${out}] [${err}]")
  endif()
  # The saved configuration lists what the importer read.
  if(kind STREQUAL "on")
    set(named "QVTestRunChecks.dll")
  else()
    set(named "QVNoSuchCheck.dll")
  endif()
  file(READ ${WORK}/${kind}.qvconfig config)
  if(NOT config MATCHES "config=\"1\"" OR NOT config MATCHES "${named}")
    message(FATAL_ERROR "the saved configuration (${kind}): [${config}]")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
