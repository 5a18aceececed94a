# The Debian package (make package, build/release/morvel_<version>_amd64.deb): the files
# of the install, laid out as Debian lays out a game by cmake/debian-layout.cmake once
# cpack has staged them. Included from cmake/install.cmake.

# Whoever builds the package maintains it, named as Debian's own tools name the maker of
# a package (debchange, dh_make): DEBFULLNAME and DEBEMAIL, else NAME and EMAIL, else the
# builder's git identity. MORVEL_MAINTAINER ("Name <address>") names someone else.
set(MORVEL_MAINTAINER "" CACHE STRING
    "The .deb's maintainer, \"Name <address>\" (empty: DEBFULLNAME and DEBEMAIL, or git's)")
set(maintainer "${MORVEL_MAINTAINER}")
if(maintainer STREQUAL "")
  foreach(pair "DEBFULLNAME;DEBEMAIL" "NAME;EMAIL")
    list(GET pair 0 name_variable)
    list(GET pair 1 address_variable)
    set(address "$ENV{${address_variable}}")
    if(address MATCHES "<.*>")
      set(maintainer "${address}")  # "Name <address>" in the one variable, as dch allows
    elseif(NOT address STREQUAL "" AND NOT "$ENV{${name_variable}}" STREQUAL "")
      set(maintainer "$ENV{${name_variable}} <${address}>")
    endif()
    if(NOT maintainer STREQUAL "")
      break()
    endif()
  endforeach()
endif()
if(maintainer STREQUAL "")
  find_program(MORVEL_GIT git)
  if(MORVEL_GIT)
    execute_process(COMMAND ${MORVEL_GIT} config user.name WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE git_name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${MORVEL_GIT} config user.email WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE git_address OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT git_name STREQUAL "" AND NOT git_address STREQUAL "")
      set(maintainer "${git_name} <${git_address}>")
    endif()
  endif()
endif()

# The changelog names the maintainer in its entry, dated with the build's one time
# (cmake/reproducible.cmake) in the form dch writes; the copyright file carries LICENSE's
# terms in Debian's machine-readable format (one space before each line, " ." for a
# blank one).
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set(MORVEL_LICENSE_TEXT "")
set(in_terms OFF)
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Permission is hereby granted")
    set(in_terms ON)
  endif()
  if(in_terms)
    if(line STREQUAL "")
      string(APPEND MORVEL_LICENSE_TEXT " .\n")
    else()
      string(APPEND MORVEL_LICENSE_TEXT " ${line}\n")
    endif()
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" MORVEL_LICENSE_TEXT "${MORVEL_LICENSE_TEXT}")
set(MORVEL_PACKAGE_MAINTAINER "${maintainer}")
string(TIMESTAMP MORVEL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${packaging_dir}/changelog.in ${generated_dir}/debian/changelog @ONLY)
configure_file(${packaging_dir}/copyright.in ${generated_dir}/debian/copyright @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small role-playing game for the text terminal")
set(CPACK_PACKAGE_DESCRIPTION
    "A single-player role-playing game drawn with characters and colours: name a\n"
    "hero, walk out of the village into a forest maze of seven screens and fight\n"
    "turn-based battles for experience and levels. It starts from the games menu\n"
    "in a terminal of its own, or as morvel in any terminal.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The game needs the C and C++ runtimes and the terminfo library, which reads the
# terminal's capabilities (libgcc-s1 comes with libstdc++6). The versions are what
# dpkg-shlibdeps finds the release binary asking for; the package test checks them
# against the binary of its own build.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 5), libtinfo6 (>= 6)")
# What the layout script adds to the staged files, and where.
set(CPACK_MORVEL_DEBIAN_DIR ${generated_dir}/debian)
set(CPACK_MORVEL_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_MORVEL_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_MORVEL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_MORVEL_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian-layout.cmake)
include(CPack)
