# Helpers shared by every folder of the tree.
#
# kavro_library(<name> [PCH <header>...] DEPS <targets>...)
#   One static library of the sources in the calling folder and its topic
#   sub-folders (not tests/, and not a sub-folder that is a library of its
#   own, i.e. has a CMakeLists.txt). A kavro_* dependency must be a library
#   defined earlier in KAVRO_LIBRARY_ORDER; anything else is a configure error.
#   The sources of each topic folder compile in batches (KAVRO_UNITY_LIBRARIES);
#   a source whose local names clash with another's is marked
#   SKIP_UNITY_BUILD_INCLUSION in its folder's CMakeLists, saying why.
#   Without PCH the library uses the common precompiled Qt headers
#   (cmake/pch/KavroQt.h, KAVRO_PCH).
# kavro_program(<name> SOURCES <files>... DEPS <targets>...)
#   One of the deliverable programs, placed in the program folder.
# kavro_tests(<name> [PCH <header>...] DEPS <targets>... [RESOURCE_LOCK <lock>...])
#   One GoogleTest program of the sources in the calling folder's tests/,
#   linked with the shared test main (it creates the Qt application on the
#   offscreen platform) and, without PCH, the common precompiled test
#   headers (cmake/pch/KavroTest.h); each test suite is one CTest entry, run as one
#   process. RESOURCE_LOCK names the suites (a parameterised suite by its
#   name after the instantiation prefix) that start a program or use a fixed
#   port: they share the CTest lock "kavro_fixed". Nothing with KAVRO_TESTS
#   off; a folder's test helpers are guarded by if(TARGET <name>).

# Refuses a dependency on a kavro_* library that is not defined yet: folders
# are added in library order, so a later library is never a target here.
function(kavro_check_deps who)
  foreach(dep ${ARGN})
    if(dep MATCHES "^kavro_" AND NOT TARGET ${dep})
      message(FATAL_ERROR
        "${who} depends on ${dep}, which is not a library before it in the "
        "library order (${KAVRO_LIBRARY_ORDER}). A lower library reaches a "
        "higher one only through a hooks struct or an abstract interface.")
    endif()
  endforeach()
endfunction()

# The common Qt headers, precompiled once and used by every library that
# names no header of its own (a precompiled header is some 150 MB and takes
# as long to build as several sources). Its compile flags are those of every
# library: the Qt modules that kavro_utils links for all of them.
if(KAVRO_PCH)
  # A target whose flags no longer fit the header would compile without it,
  # slowly: CMake passes -Winvalid-pch, so that it shows as a warning.
  add_library(kavro_qt_pch OBJECT ${KAVRO_CMAKE_DIR}/pch/KavroQt.cpp)
  target_link_libraries(kavro_qt_pch PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Sql
    Qt6::SerialPort Qt6::WebSockets Qt6::Core5Compat Qt6::Multimedia)
  target_precompile_headers(kavro_qt_pch PRIVATE ${KAVRO_CMAKE_DIR}/pch/KavroQt.h)
  set_target_properties(kavro_qt_pch PROPERTIES AUTOMOC OFF)
  # The same for the test programs, with GoogleTest. Not with Qt Test: it
  # defines QT_TESTCASE_BUILDDIR as the folder of each program.
  # Only where the tests are built: the run command has no GoogleTest.
  if(KAVRO_TESTS)
    add_library(kavro_test_pch OBJECT ${KAVRO_CMAKE_DIR}/pch/KavroTest.cpp)
    target_link_libraries(kavro_test_pch PUBLIC kavro_qt_pch GTest::gtest)
    target_precompile_headers(kavro_test_pch PRIVATE ${KAVRO_CMAKE_DIR}/pch/KavroTest.h)
    set_target_properties(kavro_test_pch PROPERTIES AUTOMOC OFF)
  endif()
endif()

function(kavro_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PCH;EXTRA_SOURCES" ${ARGN})
  kavro_check_deps(${name} ${ARG_DEPS})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  # Leave out tests and sub-folders that are libraries of their own.
  file(GLOB_RECURSE own_lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list ${own_lists})
    get_filename_component(sub ${list} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
  endforeach()
  list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/(.*/)?tests/")
  # A program's main.cpp is not part of its folder's library.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${sources} ${ARG_EXTRA_SOURCES})
  set_property(GLOBAL APPEND PROPERTY KAVRO_LIBRARIES ${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(ARG_PCH)
    target_precompile_headers(${name} PRIVATE ${ARG_PCH})
  elseif(KAVRO_PCH)
    target_precompile_headers(${name} REUSE_FROM kavro_qt_pch)
  endif()
  if(KAVRO_UNITY_LIBRARIES)
    kavro_unity_by_folder(${name} ${sources})
  endif()
endfunction()

# Compiles the sources of each topic folder of a library in batches of at
# most KAVRO_UNITY_BATCH_SIZE (a folder's sources share most of their
# headers; a batch never mixes folders). A source marked
# SKIP_UNITY_BUILD_INCLUSION in its folder's CMakeLists compiles on its own.
function(kavro_unity_by_folder target)
  set(by_folder "")
  foreach(src ${ARGN})
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${src})
    get_filename_component(folder "${rel}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "f_${folder}" key)
    if(NOT DEFINED files_${key})
      list(APPEND by_folder ${key})
    endif()
    list(APPEND files_${key} ${src})
  endforeach()
  foreach(key ${by_folder})
    list(LENGTH files_${key} count)
    # Batches of near-equal size: 7 sources with a limit of 6 make 4 and 3.
    math(EXPR batches "(${count} + ${KAVRO_UNITY_BATCH_SIZE} - 1) / ${KAVRO_UNITY_BATCH_SIZE}")
    set(i 0)
    foreach(src ${files_${key}})
      math(EXPR batch "${i} * ${batches} / ${count}")
      set_source_files_properties(${src} PROPERTIES UNITY_GROUP "${key}_${batch}")
      math(EXPR i "${i} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # In a batch each source is an included file, so GCC takes a type in its
  # anonymous namespace for one declared in a header (as in the test batches).
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

function(kavro_tests name)
  if(NOT KAVRO_TESTS)
    return()
  endif()
  # LONG: suites that run for minutes; they start first, so that a run on
  # few cores does not end waiting on one of them alone, with three times
  # the time-out.
  cmake_parse_arguments(ARG "" "" "DEPS;PCH;RESOURCE_LOCK;LONG" ${ARGN})
  kavro_check_deps(${name} ${ARG_DEPS})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  # Test sources compile in batches (one translation unit for several files):
  # most of a test file's compile time is the headers and templates they share.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    UNITY_BUILD ${KAVRO_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE 6)
  if(KAVRO_UNITY_TESTS)
    # In a batch each test source is an included file, so GCC takes a fixture
    # in its anonymous namespace for one declared in a header.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kavro_testmain GTest::gtest GTest::gmock Qt6::Test)
  target_compile_definitions(${name} PRIVATE
    KAVRO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KAVRO_PROGRAM_DIR="${KAVRO_PROGRAM_DIR}"
    KAVRO_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  if(ARG_PCH)
    target_precompile_headers(${name} PRIVATE ${ARG_PCH})
  elseif(KAVRO_PCH)
    target_precompile_headers(${name} REUSE_FROM kavro_test_pch)
  endif()
  kavro_add_suites(${name} "${ARG_RESOURCE_LOCK}" "${ARG_LONG}")
endfunction()

# Registers one CTest entry per test suite of a GoogleTest program. The suites
# are listed when CTest starts (the program's --gtest_list_tests), and the
# list is kept beside the program until it is rebuilt.
function(kavro_add_suites target locks long)
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${ctest_file}" CONTENT
    "set(KAVRO_SUITES_TARGET \"${target}\")\n\
set(KAVRO_SUITES_EXE \"$<TARGET_FILE:${target}>\")\n\
set(KAVRO_SUITES_LIST \"${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.txt\")\n\
set(KAVRO_SUITES_LOCKS \"${locks}\")\n\
set(KAVRO_SUITES_LONG \"${long}\")\n\
include(\"${KAVRO_CMAKE_DIR}/KavroSuites.cmake\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${ctest_file}")
endfunction()

function(kavro_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  kavro_check_deps(${name} ${ARG_DEPS})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KAVRO_PROGRAM_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()
