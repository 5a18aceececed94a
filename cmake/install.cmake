# Installation and the packages: `cmake --install` puts the game, its man page, the
# README and the licence, the menu entry, its icon and the software centres' metadata
# under the prefix; `cpack` (make package) wraps the same files in a .deb laid out as
# Debian lays out a game, or on Windows zips the game with a README for players.
# Included once from the top-level CMakeLists.txt, after the game's targets exist.
include(GNUInstallDirs)

set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(generated_dir ${PROJECT_BINARY_DIR}/packaging)

# cpack reads the build's one time for the times of the archives' members, set for
# whoever runs cpack in this folder.
configure_file(${packaging_dir}/cpack-times.cmake.in ${generated_dir}/cpack-times.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${generated_dir}/cpack-times.cmake)

# Windows: a zip of morvel.exe, the players' README.txt and LICENSE.txt, one folder
# named as the zip; make package writes it into build/windows. Both texts have
# Windows' line ends, so that Notepad shows their lines.
if(WIN32)
  configure_file(${packaging_dir}/README.txt ${generated_dir}/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${generated_dir}/LICENSE.txt @ONLY
                 NEWLINE_STYLE CRLF)
  install(TARGETS morvel RUNTIME DESTINATION .)
  install(FILES ${generated_dir}/README.txt ${generated_dir}/LICENSE.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME morvel)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME morvel-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_STRIP_FILES ON)
  find_program(MORVEL_ZIP zip)
  set(CPACK_MORVEL_ZIP ${MORVEL_ZIP})
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/windows-zip.cmake)
  include(CPack)
  return()
endif()

# The software centres know the game by its AppStream ID, which names the metadata's
# installed file; the ID is written once, in the metadata.
file(STRINGS ${packaging_dir}/morvel.metainfo.xml appstream_id_line REGEX "<id>.*</id>")
string(REGEX REPLACE ".*<id>(.*)</id>.*" "\\1" MORVEL_APPSTREAM_ID "${appstream_id_line}")

install(TARGETS morvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The man page as written, dated with the build's one time (cmake/reproducible.cmake).
file(READ ${PROJECT_SOURCE_DIR}/docs/morvel.6 man_page)
string(TIMESTAMP MORVEL_MAN_DATE "%Y-%m-%d" UTC)
string(REGEX REPLACE "^(\\.TH [^ ]+ [^ ]+ )[^ ]+" "\\1${MORVEL_MAN_DATE}" man_page "${man_page}")
file(WRITE ${generated_dir}/morvel.6.new "${man_page}")
file(COPY_FILE ${generated_dir}/morvel.6.new ${generated_dir}/morvel.6 ONLY_IF_DIFFERENT)
install(FILES ${generated_dir}/morvel.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${packaging_dir}/morvel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging_dir}/morvel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${packaging_dir}/morvel.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME ${MORVEL_APPSTREAM_ID}.metainfo.xml)

include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)

# The install test installs and packages this very build tree.
if(TARGET e2e_install_test)
  target_compile_definitions(e2e_install_test PRIVATE
    MORVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" MORVEL_BUILD_DIR="${PROJECT_BINARY_DIR}"
    MORVEL_CMAKE="${CMAKE_COMMAND}" MORVEL_CPACK="${CMAKE_CPACK_COMMAND}"
    MORVEL_APPSTREAM_ID="${MORVEL_APPSTREAM_ID}" MORVEL_MAN_DATE="${MORVEL_MAN_DATE}")
endif()
