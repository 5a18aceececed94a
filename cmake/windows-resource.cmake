# The Windows program's resources (packaging/windows/morvel.rc.in): the icon, the
# version details and the manifest, compiled by windres into morvel.exe, so the zip
# keeps its one program file. The icon is drawn from packaging/morvel.svg at each
# build (librsvg2-bin's rsvg-convert, then icoutils' icotool), so it never strays
# from the SVG; both tools give the same bytes for the same SVG, so the program does
# too. The version is the project's; the copyright line is LICENSE's.
enable_language(RC)

find_program(MORVEL_RSVG_CONVERT rsvg-convert)
find_program(MORVEL_ICOTOOL icotool)
if(NOT MORVEL_RSVG_CONVERT OR NOT MORVEL_ICOTOOL)
  message(FATAL_ERROR "the Windows build draws its icon with rsvg-convert and icotool: "
                      "apt-get install librsvg2-bin icoutils (make test-deps does)")
endif()

set(windows_dir ${PROJECT_SOURCE_DIR}/packaging/windows)
set(resource_dir ${CMAKE_BINARY_DIR}/resource)
set(MORVEL_ICON ${resource_dir}/morvel.ico)
set(MORVEL_MANIFEST ${resource_dir}/morvel.manifest)
set(MORVEL_ICON_SIZES 16 32 48 256)

add_custom_command(
  OUTPUT ${MORVEL_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${resource_dir}
  COMMAND ${CMAKE_COMMAND} -DRSVG_CONVERT=${MORVEL_RSVG_CONVERT} -DICOTOOL=${MORVEL_ICOTOOL}
          -DSVG=${PROJECT_SOURCE_DIR}/packaging/morvel.svg -DICO=${MORVEL_ICON}
          "-DSIZES=${MORVEL_ICON_SIZES}" -P ${PROJECT_SOURCE_DIR}/cmake/draw-icon.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/morvel.svg ${PROJECT_SOURCE_DIR}/cmake/draw-icon.cmake
  COMMENT "Drawing morvel.ico from morvel.svg"
  VERBATIM)

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE MORVEL_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT MORVEL_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no copyright line")
endif()
set(MORVEL_VERSION_COMMAS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(MORVEL_VERSION_DOTS
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
configure_file(${windows_dir}/morvel.manifest.in ${MORVEL_MANIFEST} @ONLY)
configure_file(${windows_dir}/morvel.rc.in ${resource_dir}/morvel.rc @ONLY)

target_sources(morvel PRIVATE ${resource_dir}/morvel.rc)
set_source_files_properties(${resource_dir}/morvel.rc PROPERTIES
                            OBJECT_DEPENDS "${MORVEL_ICON};${MORVEL_MANIFEST}")
