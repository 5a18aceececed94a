# Installation and the Debian package: `cmake --install` puts the game, its man page and
# the README under the prefix; `cpack` (make package) wraps the same files in a .deb.
# Included once from the top-level CMakeLists.txt, after the game's targets exist.
include(GNUInstallDirs)

# Windows: a zip of morvel.exe and the README (and a LICENSE when there is one), one
# folder named as the zip; make package writes it into build/windows.
if(WIN32)
  install(TARGETS morvel RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME morvel)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME morvel-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

install(TARGETS morvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/morvel.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "The morvel developers <morvel@invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION
    "A single-player role-playing game for the text terminal: a village, a forest maze and turn-based battles, drawn with characters and colours.")
# The game needs the C and C++ runtimes and the terminfo library, which reads the
# terminal's capabilities (libgcc-s1 comes with libstdc++6). The versions are what dpkg-shlibdeps finds the release binary asking for;
# the package test checks them against the binary of its own build.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 5), libtinfo6 (>= 6)")
include(CPack)

# The install test installs and packages this very build tree.
if(TARGET e2e_install_test)
  target_compile_definitions(e2e_install_test PRIVATE
    MORVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" MORVEL_BUILD_DIR="${PROJECT_BINARY_DIR}"
    MORVEL_CMAKE="${CMAKE_COMMAND}" MORVEL_CPACK="${CMAKE_CPACK_COMMAND}")
endif()
