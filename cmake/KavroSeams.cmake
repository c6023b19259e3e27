# The seams table of docs/architecture.md is made from the headers by
# scripts/seams.py: SeamsTable fails on a seam with neither a filler nor an
# "Empty:" line and on a table that differs from the generated one
# (scripts/seams.py --write rewrites it); SeamsScript tests the script on
# its fixture tree.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME SeamsTable
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/seams.py --check --root ${CMAKE_SOURCE_DIR})
add_test(NAME SeamsScript
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/tests/seams_test.py)
