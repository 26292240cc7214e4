# Run by cpack once the zip is written (CPACK_POST_BUILD_SCRIPTS), before it
# is copied out and its checksum made.
#
# cpack adds the files in the order the file system lists them, which differs
# between file systems. The zip is written again here with its files in
# sorted order; their times are SOURCE_DATE_EPOCH's (LptPackageConfig.cmake),
# their modes those the install step gave them.
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  file(GLOB_RECURSE members LIST_DIRECTORIES false RELATIVE "${CPACK_TOPLEVEL_DIRECTORY}"
       "${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}/*")
  list(SORT members)
  list(JOIN members "\n" listing)
  set(list_file "${CPACK_TOPLEVEL_DIRECTORY}/members.txt")
  file(WRITE "${list_file}" "${listing}\n")
  file(REMOVE "${zip}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip "--files-from=${list_file}"
                  WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "could not write ${zip} in sorted order")
  endif()
endforeach()
