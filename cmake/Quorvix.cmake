# Build helpers shared by every deliverable: qv_module, qv_program, qv_test.
include_guard(GLOBAL)

set(QV_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${QV_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${QV_BIN_DIR})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

# Everything is built with hidden symbols; modules export through QV_EXPORT only.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

add_compile_options(-Wall -Wextra -Werror=return-type -fno-strict-aliasing)
# Every source compiles with -pthread (it defines _REENTRANT, as the threaded parts need anyway):
# one set of options, so one precompiled header serves every library and module.
add_compile_options(-pthread)
if(QV_WERROR)
  add_compile_options(-Werror)
endif()

if(QV_SANITIZE)
  # vptr checks compare type_info across modules built with hidden visibility
  # and report false mismatches, so that one check is left out.
  set(QV_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
  add_compile_options(${QV_SAN_FLAGS})
  add_link_options(${QV_SAN_FLAGS})
elseif(QV_TSAN)
  set(QV_SAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${QV_SAN_FLAGS})
  add_link_options(${QV_SAN_FLAGS})
endif()

# lld links the test programs and modules several times faster than the system linker; the
# objects and the programs' behaviour are the same. (Debian 12's mold 1.10 can start the
# read-only-after-relocation region at a small thread-local block just below the page of the
# writable data, and the loader then refuses the object; which objects it hits depends only on
# where their code happens to end, so it is used only where lld is missing.)
find_program(QV_LLD ld.lld)
find_program(QV_MOLD mold)
if(QV_LLD AND NOT QV_FUZZ)
  add_link_options(-fuse-ld=lld)
elseif(QV_MOLD AND NOT QV_FUZZ)
  add_link_options(-fuse-ld=mold)
endif()

# Objects in every module must resolve their own symbols first, like a
# separately linked DLL would.
set(QV_MODULE_LINK_OPTIONS -Wl,-Bsymbolic)
if(NOT QV_SANITIZE AND NOT QV_TSAN AND NOT QV_FUZZ)
  # (clang leaves the sanitizer and coverage runtimes out of shared objects, so this check
  # only runs in plain builds.)
  list(APPEND QV_MODULE_LINK_OPTIONS -Wl,--no-undefined)
endif()

# qv_module(NAME sources... [LIBS libs...] [RC file.rc])
# Builds bin/NAME.dll: an ELF shared object with the system's file name.
function(qv_module name)
  cmake_parse_arguments(M "" "RC" "LIBS" ${ARGN})
  add_library(${name} SHARED ${M_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".dll"
    LIBRARY_OUTPUT_DIRECTORY ${QV_BIN_DIR})
  target_link_libraries(${name} PRIVATE qvclass qvplatform ${M_LIBS})
  target_link_options(${name} PRIVATE ${QV_MODULE_LINK_OPTIONS})
  set_property(GLOBAL APPEND PROPERTY QV_PRODUCT_TARGETS ${name})
  if(M_RC AND COMMAND qv_add_resources)
    qv_add_resources(${name} ${M_RC})
  endif()
endfunction()

# qv_program(NAME sources... [LIBS libs...] [RC file.rc])
function(qv_program name)
  cmake_parse_arguments(P "" "RC" "LIBS" ${ARGN})
  add_executable(${name} ${P_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_BIN_DIR}
    ENABLE_EXPORTS ON)
  target_link_libraries(${name} PRIVATE qvclass qvplatform ${P_LIBS})
  set_property(GLOBAL APPEND PROPERTY QV_PRODUCT_TARGETS ${name})
  if(P_RC AND COMMAND qv_add_resources)
    qv_add_resources(${name} ${P_RC})
  endif()
endfunction()

# Test programs live in <build>/tests; a bin/ link there is the bin folder beside them,
# where modules are found by name.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/tests ${QV_BIN_DIR})
file(CREATE_LINK ${QV_BIN_DIR} ${CMAKE_BINARY_DIR}/tests/bin SYMBOLIC)

# How CTest runs a test program: by default each program is one CTest test that runs all its
# cases in one process, in the order they are written (so every case must stand on its own,
# whatever ran before it); QV_TEST_EACH_CASE=ON registers every case as a test of its own
# process, as a developer may want while hunting a case that depends on what ran before.
option(QV_TEST_EACH_CASE "Run every test case in a process of its own" OFF)

# The test programs that drive whole modules: the checks and filters run end to end, the
# modules loaded by name, the plug-in pages and settings dialogs, the desktop program. They
# also run over the optimised tree (label "shipped"), where the optimiser may bind calls that
# the sanitizer tree leaves alone.
set(QV_SHIPPED_TEST_PATTERN
  "_module_tests$|_run_tests$|^plugin_pages_tests$|^profile_pages_tests$|^settings_dialog_tests$|^front_x11_tests$|^termcheck_tests$|^ado_tests$|^localserver_tests$")

# Test programs whose cases take minutes together run as that many shards side by side
# (GoogleTest's own sharding: every case in exactly one shard); CTest starts them first (their
# cost), so that none of them is left running alone at the end of a run.
set(QV_TEST_SHARDS srx_tests=6 script_fault_tests=4)

find_package(GTest REQUIRED)
include(GoogleTest)

# Test code is compiled with one precompiled header of what nearly every test includes (the
# test framework and the standard library), made once by this target for all test programs.
# In the sanitizer tree the test code itself leaves out the null and alignment checks, which
# instrument every pointer use: the code under test keeps every check, and the test programs
# compile in about two thirds of the time.
# (-pthread everywhere: it defines _REENTRANT, which the header must be made with as its users
# are compiled; some test programs get it from their libraries' compile flags.)
set(QV_TEST_CODE_OPTIONS -pthread)
if(QV_SANITIZE)
  list(APPEND QV_TEST_CODE_OPTIONS -fno-sanitize=alignment,null)
endif()
if(QV_TESTS)
  add_executable(qv_test_pch ${CMAKE_SOURCE_DIR}/tests/support/pch_main.cpp)
  set_target_properties(qv_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/support
    EXCLUDE_FROM_ALL ON)
  target_link_libraries(qv_test_pch PRIVATE qvplatform GTest::gtest GTest::gtest_main)
  target_compile_options(qv_test_pch PRIVATE ${QV_TEST_CODE_OPTIONS})
  target_precompile_headers(qv_test_pch PRIVATE
    <gtest/gtest.h> <algorithm> <atomic> <chrono> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
    <functional> <map> <memory> <set> <sstream> <string> <thread> <utility> <vector>)
  # What every test program holds besides its own cases, compiled once.
  add_library(qv_test_case_reset OBJECT ${CMAKE_SOURCE_DIR}/tests/support/case_reset.cpp)
  target_link_libraries(qv_test_case_reset PRIVATE qvplatform GTest::gtest)
  target_compile_options(qv_test_case_reset PRIVATE ${QV_TEST_CODE_OPTIONS})
endif()

# Test programs compile their sources in batches of eight (one compiler run reads the headers and
# makes the templates they share once). tests/unity_apart.txt lists the sources whose file-local
# helpers share a name with another file's of the same program: they compile on their own.
option(QV_UNITY_TESTS "Compile each test program's sources in batches" ON)
file(STRINGS ${CMAKE_SOURCE_DIR}/tests/unity_apart.txt QV_UNITY_APART REGEX "^[^#]")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unity_apart.txt)
list(TRANSFORM QV_UNITY_APART PREPEND ${CMAKE_SOURCE_DIR}/)

# qv_test(NAME sources... [LIBS libs...] [DEPENDS targets...] [ALONE cases...])
# One GoogleTest executable, registered with CTest. ALONE names cases (GoogleTest filters) that
# check what a fresh process holds (nothing loaded or registered yet): each runs in a process
# of its own, and the program's run leaves them out.
function(qv_test name)
  cmake_parse_arguments(T "" "" "LIBS;DEPENDS;ALONE" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS} $<TARGET_OBJECTS:qv_test_case_reset>)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    ENABLE_EXPORTS ON)
  target_link_libraries(${name} PRIVATE qvplatform GTest::gtest GTest::gtest_main ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    QV_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    QV_BIN_DIR="${QV_BIN_DIR}"
    QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE ${QV_TEST_CODE_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM qv_test_pch)
  if(QV_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    foreach(source ${T_UNPARSED_ARGUMENTS})
      get_filename_component(path ${source} ABSOLUTE)
      if(path IN_LIST QV_UNITY_APART)
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  set(labels "")
  if(name MATCHES "${QV_SHIPPED_TEST_PATTERN}")
    set(labels shipped)
    set_property(GLOBAL APPEND PROPERTY QV_SHIPPED_TESTS ${name})
  endif()
  # Tests run headless even on a desktop; the X11 tests open their own server.
  set(environment "QV_TEST_BIN=${QV_BIN_DIR};QUORVIX_HEADLESS=1")
  if(QV_TEST_EACH_CASE)
    # Parameterised cases are named by their suites' name generators; CMake's printed
    # values (raw bytes, addresses) would make the names change from build to build.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      PROPERTIES ENVIRONMENT "${environment}" LABELS "${labels}")
    return()
  endif()
  set(filter "")
  foreach(alone ${T_ALONE})
    add_test(NAME ${name}:${alone} COMMAND ${name} --gtest_filter=${alone} --gtest_brief=1
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name}:${alone} PROPERTIES ENVIRONMENT "${environment}" LABELS "${labels}")
    string(APPEND filter ":${alone}")
  endforeach()
  set(arguments --gtest_brief=1)
  if(filter)
    string(SUBSTRING "${filter}" 1 -1 filter)
    list(APPEND arguments --gtest_filter=-${filter})
  endif()
  set(shards 1)
  foreach(entry ${QV_TEST_SHARDS})
    if(entry MATCHES "^${name}=([0-9]+)$")
      set(shards ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(shards EQUAL 1)
    add_test(NAME ${name} COMMAND ${name} ${arguments} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" LABELS "${labels}" TIMEOUT 1500)
    return()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    math(EXPR number "${shard} + 1")
    add_test(NAME ${name}:${number}/${shards} COMMAND ${name} ${arguments}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name}:${number}/${shards} PROPERTIES
      ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}"
      LABELS "${labels}" TIMEOUT 1500 COST 1000)
  endforeach()
endfunction()

# qv_add_resources(TARGET file.rc)
# Compiles the target's .rc file with qvrc into a generated source that places the
# resources in the module's .qvrsrc section. The .rc sees the target's include folders
# and the platform's (for <win32/winres.h>) and its compile definitions; edits of included headers and of
# referenced icons, bitmaps and data files rebuild it. One .rc file per target.
function(qv_add_resources target rc)
  get_filename_component(rc_path ${rc} ABSOLUTE)
  get_target_property(previous ${target} QV_RESOURCE_FILE)
  if(previous)
    message(FATAL_ERROR "${target}: resources come from one .rc file (already ${previous})")
  endif()
  set_target_properties(${target} PROPERTIES QV_RESOURCE_FILE ${rc_path})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  set(includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  set(defines "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  add_custom_command(OUTPUT ${out}
    COMMAND qvrc -o ${out} --depfile ${out}.d
            "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>"
            "$<$<BOOL:${defines}>:-D$<JOIN:${defines},;-D>>"
            -I ${CMAKE_SOURCE_DIR}/platform/include ${rc_path}
    DEPENDS qvrc ${rc_path}
    DEPFILE ${out}.d
    COMMAND_EXPAND_LISTS
    COMMENT "Compiling resources ${rc}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# qv_use_product_pch(DIR): the libraries and modules defined under DIR (tests, benchmarks and
# fuzz targets aside) compile over qv_product_pch's header. Targets with options of their own
# and the programs keep compiling without it.
function(qv_use_product_pch dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(options ${target} COMPILE_OPTIONS)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reuse ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    # (a target's options start as its folder's; any more are its own)
    get_property(folder_options DIRECTORY ${source_dir} PROPERTY COMPILE_OPTIONS)
    if(NOT type MATCHES "^(SHARED|MODULE|STATIC|OBJECT)_LIBRARY$" OR target STREQUAL "qv_product_pch"
       OR source_dir MATCHES "^${CMAKE_SOURCE_DIR}/(tests|bench|fuzz)(/|$)" OR NOT "${options}" STREQUAL "${folder_options}" OR own OR reuse)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    if(sources)
      target_precompile_headers(${target} REUSE_FROM qv_product_pch)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    qv_use_product_pch(${subdir})
  endforeach()
endfunction()
