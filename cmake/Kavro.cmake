# Helpers shared by every folder of the tree.
#
# kavro_library(<name> [PCH <header>...] DEPS <targets>...)
#   One static library of the sources in the calling folder (not its
#   sub-folders), with the folder on the include path of its users.
# kavro_program(<name> SOURCES <files>... DEPS <targets>...)
#   One of the deliverable programs, placed in the program folder.
# kavro_tests(<name> DEPS <targets>...)
#   One GoogleTest program of the sources in the calling folder's tests/,
#   linked with the shared test main (it creates the Qt application on the
#   offscreen platform), each test registered with CTest.

function(kavro_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PCH;EXTRA_SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  # A program's main.cpp is not part of its folder's library.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${sources} ${ARG_EXTRA_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(ARG_PCH)
    target_precompile_headers(${name} PRIVATE ${ARG_PCH})
  endif()
endfunction()

function(kavro_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS;PCH" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kavro_testmain GTest::gtest GTest::gmock Qt6::Test)
  target_compile_definitions(${name} PRIVATE
    KAVRO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KAVRO_PROGRAM_DIR="${KAVRO_PROGRAM_DIR}"
    KAVRO_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  if(ARG_PCH)
    target_precompile_headers(${name} PRIVATE ${ARG_PCH})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

function(kavro_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KAVRO_PROGRAM_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()
