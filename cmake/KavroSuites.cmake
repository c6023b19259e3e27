# Read by CTest when it starts (a TEST_INCLUDE_FILES script of kavro_tests):
# registers one test per GoogleTest suite of KAVRO_SUITES_EXE. The suite list
# is taken from the program's --gtest_list_tests and kept in KAVRO_SUITES_LIST
# until the program is rebuilt.
if(NOT EXISTS "${KAVRO_SUITES_EXE}")
  add_test("${KAVRO_SUITES_TARGET}_NOT_BUILT" "${KAVRO_SUITES_EXE}")
  return()
endif()
if(NOT EXISTS "${KAVRO_SUITES_LIST}" OR "${KAVRO_SUITES_EXE}" IS_NEWER_THAN "${KAVRO_SUITES_LIST}")
  set(ENV{QT_QPA_PLATFORM} offscreen)
  execute_process(COMMAND "${KAVRO_SUITES_EXE}" --gtest_list_tests
                  OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 60)
  if(NOT rc EQUAL 0)
    add_test("${KAVRO_SUITES_TARGET}_LIST_FAILED" "${KAVRO_SUITES_EXE}" --gtest_list_tests)
    return()
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.")
      list(APPEND suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  file(WRITE "${KAVRO_SUITES_LIST}" "${suites}")
endif()
file(READ "${KAVRO_SUITES_LIST}" suites)
# KAVRO_TEST_TIMEOUT (seconds, read when CTest starts): a longer time-out for
# slow builds (scripts/sanitize).
set(timeout 300)
if(DEFINED ENV{KAVRO_TEST_TIMEOUT})
  set(timeout "$ENV{KAVRO_TEST_TIMEOUT}")
endif()
foreach(suite IN LISTS suites)
  set(name "${KAVRO_SUITES_TARGET}.${suite}")
  add_test("${name}" "${KAVRO_SUITES_EXE}" "--gtest_filter=${suite}.*")
  set(suiteTimeout ${timeout})
  list(FIND KAVRO_SUITES_LONG "${suite}" long)
  if(long GREATER -1)
    # A long suite starts first, beside every other test of a loaded run:
    # three times the time-out (one that takes minutes alone doubles there).
    math(EXPR suiteTimeout "${timeout} * 3")
  endif()
  # KAVRO_TEST_DEADLINE: the suite's time-out, so that a run about to be
  # killed prints where it stands first (Utils/tests/support/TestMain.cpp).
  set_tests_properties("${name}" PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KAVRO_TEST_DEADLINE=${suiteTimeout}")
  set(props TIMEOUT ${suiteTimeout})
  foreach(lock IN LISTS KAVRO_SUITES_LOCKS)
    if(suite STREQUAL lock OR suite MATCHES "/${lock}$")
      list(APPEND props RESOURCE_LOCK kavro_fixed)
      break()
    endif()
  endforeach()
  if(long GREATER -1)
    list(APPEND props COST 1000)
  endif()
  set_tests_properties("${name}" PROPERTIES ${props})
endforeach()
