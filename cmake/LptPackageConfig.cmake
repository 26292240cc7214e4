# Read by cpack before it writes the package (CPACK_PROJECT_CONFIG_FILE).
#
# Every file in the zip gets one time: SOURCE_DATE_EPOCH if the caller set it,
# otherwise the time of the commit the sources are at, so two builds of the
# same commit agree and the times still say how old the package is. The zip
# stores that time also as a local time, so the zone is fixed too.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_LPT_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE lpt_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE lpt_git_result ERROR_QUIET)
  if(NOT lpt_git_result EQUAL 0 OR NOT lpt_commit_time MATCHES "^[0-9]+$")
    # Sources without their history (an exported tree): still one fixed
    # time, the first second the zip format can hold.
    set(lpt_commit_time 315532800)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${lpt_commit_time})
endif()
set(ENV{TZ} UTC)
