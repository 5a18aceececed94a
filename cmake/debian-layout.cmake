# Run by cpack once it has staged the install for the .deb (CPACK_PRE_BUILD_SCRIPTS):
# lays the files out as Debian's policy lays out a game. The game goes to /usr/games,
# the man page is compressed, the licence becomes the machine-readable copyright file
# and the changelog joins it. A plain install keeps bin/ and the uncompressed page.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/${CPACK_MORVEL_DOCDIR})

if(CPACK_PACKAGE_CONTACT STREQUAL "")
  message(FATAL_ERROR "The .deb needs a maintainer: set DEBFULLNAME and DEBEMAIL (as for "
                      "debchange) or git's user.name and user.email, or configure with "
                      "-DMORVEL_MAINTAINER=\"Name <address>\".")
endif()

file(MAKE_DIRECTORY ${root}/games)
file(RENAME ${root}/${CPACK_MORVEL_BINDIR}/morvel ${root}/games/morvel)
file(GLOB left_in_bin ${root}/${CPACK_MORVEL_BINDIR}/*)
if(NOT left_in_bin)
  file(REMOVE_RECURSE ${root}/${CPACK_MORVEL_BINDIR})
endif()
# cpack's strip leaves the compilers' notes, which Debian's own packaging drops too.
execute_process(COMMAND ${CPACK_MORVEL_STRIP} --remove-section=.comment --remove-section=.note
                        ${root}/games/morvel RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CPACK_MORVEL_STRIP} ${root}/games/morvel: ${status}")
endif()

# gzip -9n, as Debian asks: the best compression, and no name or time in the header,
# so the same page gives the same bytes.
function(compress source target)
  execute_process(COMMAND gzip -9nc ${source} OUTPUT_FILE ${target} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${source}: ${status}")
  endif()
  file(CHMOD ${target} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

set(man_page ${root}/${CPACK_MORVEL_MANDIR}/man6/morvel.6)
compress(${man_page} ${man_page}.gz)
file(REMOVE ${man_page})

compress(${CPACK_MORVEL_DEBIAN_DIR}/changelog ${doc}/changelog.gz)
file(REMOVE ${doc}/LICENSE)
file(COPY_FILE ${CPACK_MORVEL_DEBIAN_DIR}/copyright ${doc}/copyright)
file(CHMOD ${doc}/copyright PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Every folder as Debian's packages have them, 0755, whatever the umask they were made
# under (/usr/games above, for one).
file(GLOB_RECURSE folders LIST_DIRECTORIES true ${root}/*)
foreach(folder IN ITEMS ${root} LISTS folders)
  if(IS_DIRECTORY ${folder})
    file(CHMOD ${folder} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
