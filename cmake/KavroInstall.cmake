# cmake --install: the program folder (programs, plug-ins in Contests/ and
# the files they read beside them) under lib/kavro, the programs linked
# into bin/, and the desktop entry, the icon and the help under share/.
# The programs find everything from their own folder, as in build/bin.
include(GNUInstallDirs)
set(KAVRO_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/kavro)
set(KAVRO_INSTALLED_PROGRAMS Kavro3 Norwick Dunmere Lisvarn Brantor Delmique)

install(TARGETS ${KAVRO_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${KAVRO_INSTALL_PROGRAM_DIR})
install(TARGETS Pelbrook Tamsett Orlwin Greyvane LIBRARY DESTINATION ${KAVRO_INSTALL_PROGRAM_DIR}/Contests)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION ${KAVRO_INSTALL_PROGRAM_DIR})
# Made by the build from the map data (maps/generator).
install(FILES ${KAVRO_PROGRAM_DIR}/World.dat DESTINATION ${KAVRO_INSTALL_PROGRAM_DIR})
install(DIRECTORY ${KAVRO_PROGRAM_DIR}/Maps DESTINATION ${KAVRO_INSTALL_PROGRAM_DIR})

file(RELATIVE_PATH KAVRO_BIN_TO_PROGRAMS /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${KAVRO_INSTALL_PROGRAM_DIR})
foreach(program ${KAVRO_INSTALLED_PROGRAMS})
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(REMOVE \"\${link}\")
    file(CREATE_LINK \"${KAVRO_BIN_TO_PROGRAMS}/${program}\" \"\${link}\" SYMBOLIC)
    message(STATUS \"Installing: \${link}\")")
endforeach()

configure_file(${CMAKE_SOURCE_DIR}/cmake/Kavro3.desktop.in ${CMAKE_BINARY_DIR}/Kavro3.desktop COPYONLY)
install(FILES ${CMAKE_BINARY_DIR}/Kavro3.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/Kavro3.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME kavro3.svg)
install(FILES ${CMAKE_SOURCE_DIR}/data/Kavro_Help.html ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The rule itself, into a folder of its own (needs every program built).
if(KAVRO_TESTS)
  add_test(NAME InstallRule COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/tests/install_rule_test.py
           ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR} ${CMAKE_INSTALL_BINDIR} ${KAVRO_INSTALL_PROGRAM_DIR}
           ${CMAKE_INSTALL_DATADIR})
endif()
