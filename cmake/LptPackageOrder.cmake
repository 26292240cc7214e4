# Run by cpack once the zip is written (CPACK_POST_BUILD_SCRIPTS), before it
# is copied out and its checksum made.
#
# cpack adds the files in the order the file system lists them, which differs
# between file systems, and stores the owner's user and group ids and the
# files' own times. So the zip is written again here with Info-ZIP's zip:
# the files in sorted order, every one at SOURCE_DATE_EPOCH
# (LptPackageConfig.cmake, which also fixes the zone of the zip's local
# times), with the modes the install step gave them, and no owner (-X) and
# no directory entries (-D).
find_program(LPT_ZIP zip REQUIRED)
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  file(GLOB_RECURSE members LIST_DIRECTORIES false RELATIVE "${CPACK_TOPLEVEL_DIRECTORY}"
       "${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}/*")
  list(SORT members)
  list(JOIN members "\n" listing)
  set(list_file "${CPACK_TOPLEVEL_DIRECTORY}/members.txt")
  file(WRITE "${list_file}" "${listing}\n")
  execute_process(COMMAND touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" ${members}
                  WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}" RESULT_VARIABLE touched)
  file(REMOVE "${zip}")
  execute_process(COMMAND "${LPT_ZIP}" -X -D -q "${zip}" -@ INPUT_FILE "${list_file}"
                  WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}" RESULT_VARIABLE zipped)
  if(NOT touched EQUAL 0 OR NOT zipped EQUAL 0)
    message(FATAL_ERROR "could not write ${zip} in sorted order with fixed times")
  endif()
endforeach()
