# The same commit builds the same files wherever and whenever it is built: the game,
# the page, the .deb, the Windows zip and morvel.exe. Included once from the top-level
# CMakeLists.txt, before the first target.
#
# One time stands for the build in everything that carries one (the .deb's and the
# zip's file times, the changelog's and the man page's dates): SOURCE_DATE_EPOCH, as
# Debian's tools take it, else the time of the last commit, else (a tree without git)
# the time of this file as unpacked. Each configure takes it anew, so a new commit
# dates the next build.
set(MORVEL_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(MORVEL_SOURCE_DATE_EPOCH STREQUAL "")
  find_program(MORVEL_GIT git)
  if(MORVEL_GIT)
    execute_process(COMMAND ${MORVEL_GIT} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE MORVEL_SOURCE_DATE_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(NOT MORVEL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  file(TIMESTAMP ${CMAKE_CURRENT_LIST_FILE} MORVEL_SOURCE_DATE_EPOCH "%s" UTC)
endif()
# string(TIMESTAMP) reads the time from here.
set(ENV{SOURCE_DATE_EPOCH} ${MORVEL_SOURCE_DATE_EPOCH})

# Nothing of where the tree lies: the shipped builds name their sources by their paths
# in the tree (in assertions' messages and in debug information alike).
add_compile_options(
  "$<$<CONFIG:Release,MinSizeRel,RelWithDebInfo>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>"
  "$<$<CONFIG:Release,MinSizeRel,RelWithDebInfo>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=.>")

# Windows: the linker writes no time into morvel.exe's header (a flag of every link
# rather than of the toolchain file, so that a build folder configured before it gets
# it too).
if(MINGW)
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# The folders an install and the packages' staging make get the same modes whatever
# the builder's umask (the files have theirs from the install rules).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
