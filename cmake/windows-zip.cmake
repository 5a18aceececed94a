# Run by cpack once it has written the Windows zip (CPACK_POST_BUILD_SCRIPTS): writes
# it again with Info-ZIP's zip, whose entries carry nothing of the machine that built
# them. cpack's own zip gives each entry the builder's user and group ids in an extra
# field; zip -X stores no extra field at all, only the DOS time, here the build's one
# time (cmake/reproducible.cmake) in UTC, and the entries in the order of their names.
if(CPACK_MORVEL_ZIP STREQUAL "" OR CPACK_MORVEL_ZIP MATCHES "-NOTFOUND$")
  message(FATAL_ERROR "The Windows zip needs Info-ZIP's zip: apt-get install zip")
endif()
get_filename_component(staging ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY)
file(GLOB_RECURSE entries RELATIVE ${staging} ${CPACK_TEMPORARY_DIRECTORY}/*)
list(SORT entries)
execute_process(COMMAND touch -h -d @$ENV{SOURCE_DATE_EPOCH} ${entries}
                WORKING_DIRECTORY ${staging} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "touch ${entries}: ${status}")
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE ${package})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0
                          ${CPACK_MORVEL_ZIP} -X -D -9 -q ${package} ${entries}
                  WORKING_DIRECTORY ${staging} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zip ${package}: ${status}")
  endif()
endforeach()
