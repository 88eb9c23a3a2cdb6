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
  if(P_RC AND COMMAND qv_add_resources)
    qv_add_resources(${name} ${P_RC})
  endif()
endfunction()

# Test programs live in <build>/tests; a bin/ link there is the bin folder beside them,
# where modules are found by name.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/tests ${QV_BIN_DIR})
file(CREATE_LINK ${QV_BIN_DIR} ${CMAKE_BINARY_DIR}/tests/bin SYMBOLIC)

# qv_test(NAME sources... [LIBS libs...] [DEPENDS targets...])
# One GoogleTest executable, registered test by test with CTest.
find_package(GTest REQUIRED)
include(GoogleTest)
function(qv_test name)
  cmake_parse_arguments(T "" "" "LIBS;DEPENDS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    ENABLE_EXPORTS ON)
  target_link_libraries(${name} PRIVATE qvplatform GTest::gtest GTest::gtest_main ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    QV_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    QV_BIN_DIR="${QV_BIN_DIR}"
    QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  # Parameterised cases are named by their suites' name generators; CMake's printed
  # values (raw bytes, addresses) would make the names change from build to build.
  # Tests run headless even on a desktop; the X11 tests open their own server.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QV_TEST_BIN=${QV_BIN_DIR};QUORVIX_HEADLESS=1")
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
