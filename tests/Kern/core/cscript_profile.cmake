# Runs bin/cscript on a script that reads the profile's folders and user mode in a fresh
# $QUORVIX_HOME: the Projects folder lies in the profile folder, mode 2 is set, mode 4
# without the installation's key is not. The new profile file and its folder are the
# user's alone. The module's file dialogs are there for scripts too.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/profile.js
     "var q = new ActiveXObject(\"Quorvix\"), p = q.Profile; WScript.Echo(p.Path.Projects, p.UserLevel(2), p.UserLevel(4))\n"
     "var o = q.DlgFileOpen, s = q.DlgFileSave; o.FileName = \"https://host/a/b.txt?c=d\"; WScript.Echo(o.FileName, s.Filter == \"\")\n")
set(ENV{QUORVIX_HOME} ${WORK}/home)
execute_process(COMMAND ${CSCRIPT} //nologo ${WORK}/profile.js OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc
                TIMEOUT 60)
file(GLOB_RECURSE profiles ${WORK}/home/*/QVFront.xml)
set(modes "")
foreach(profile IN LISTS profiles)
  get_filename_component(folder ${profile} DIRECTORY)
  execute_process(COMMAND stat -c %a ${profile} ${folder} OUTPUT_VARIABLE modes)
endforeach()
file(REMOVE_RECURSE ${WORK})
list(LENGTH profiles count)
if(NOT rc EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cscript answered ${rc} with ${count} profiles: [${out}] [${err}]")
endif()
list(GET profiles 0 profile)
get_filename_component(folder ${profile} DIRECTORY)
if(NOT out STREQUAL "${folder}/Projects 2 2\nb.txt true\n")
  message(FATAL_ERROR "cscript printed [${out}], not the Projects folder of ${folder}, 2, 2 [${err}]")
endif()
if(NOT modes STREQUAL "600\n700\n")
  message(FATAL_ERROR "the profile file and folder have the modes [${modes}]")
endif()
