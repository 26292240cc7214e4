# Wine test groups. Every Wine test of a build shares one prefix
# (${LPT_WINE_DIR}/prefix) and runs through scripts/wine-run.sh, inside a
# fixture that keeps one wineserver, its services and any loaded driver alive
# for the whole group and ends them afterwards. All Wine tests hold the
# resource lock "wine", so they never run at the same time.
#
#   lpt_wine_group(<group> [XVFB] [SCREEN <WxHxD>] [AFTER <group>...])
#       the tests <group>.wine-setup and <group>.wine-cleanup around the
#       fixture wine-<group>; XVFB also gives the group an Xvfb display of its
#       own (DISPLAY is exported to its tests), SCREEN its size (1280x1024x24
#       unless given); AFTER orders this group's
#       setup after the cleanup of the named groups, so that groups sharing
#       the prefix never overlap and each starts with a fresh server
#   lpt_add_wine_test(<group> NAME <name> COMMAND <command>...
#                     [WORKING_DIRECTORY <dir>] [TIMEOUT <seconds>])
#       a test of that group; the command runs with WINEPREFIX, WINEDEBUG,
#       WINEDLLOVERRIDES, LPT_WINE_DIR, LPT_WINE_ROUTE (32-bit build) and
#       (XVFB groups) DISPLAY set;
#       "wine" as its first word runs a Windows program

set(LPT_WINE_DIR ${CMAKE_BINARY_DIR}/wine)
# The 32-bit build runs under the Wine of the 32-bit root (scripts/root32.sh):
# this machine runs no 32-bit code natively.
set(LPT_WINE_ENV LPT_WINE_DIR=${LPT_WINE_DIR})
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  list(APPEND LPT_WINE_ENV LPT_WINE_ROUTE=root32)
endif()
set(LPT_WINE_RUN ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh)
set(LPT_WINE_FIXTURE ${CMAKE_SOURCE_DIR}/scripts/wine-fixture.sh)

function(lpt_wine_group group)
  cmake_parse_arguments(PARSE_ARGV 1 A "XVFB" "SCREEN" "AFTER")
  set(options)
  if(A_XVFB)
    list(APPEND options --xvfb)
  endif()
  # SCREEN: the Xvfb screen, WIDTHxHEIGHTxDEPTH, instead of the fixture's own.
  set(environment "${LPT_WINE_ENV}")
  if(A_SCREEN)
    list(APPEND environment "LPT_XVFB_SCREEN=${A_SCREEN}")
  endif()
  add_test(NAME ${group}.wine-setup COMMAND ${LPT_WINE_FIXTURE} setup ${options})
  add_test(NAME ${group}.wine-cleanup COMMAND ${LPT_WINE_FIXTURE} cleanup)
  # The first setup of a build creates the prefix, which takes a while (and
  # in the 32-bit build, on a new machine, the 32-bit root).
  set_tests_properties(${group}.wine-setup PROPERTIES FIXTURES_SETUP wine-${group} RESOURCE_LOCK wine
                       ENVIRONMENT "${environment}" TIMEOUT 900)
  set_tests_properties(${group}.wine-cleanup PROPERTIES FIXTURES_CLEANUP wine-${group} RESOURCE_LOCK wine
                       ENVIRONMENT "${LPT_WINE_ENV}" TIMEOUT 60)
  foreach(before IN LISTS A_AFTER)
    set_property(TEST ${group}.wine-setup APPEND PROPERTY DEPENDS ${before}.wine-cleanup)
  endforeach()
endfunction()

function(lpt_add_wine_test group)
  cmake_parse_arguments(PARSE_ARGV 1 A "" "NAME;WORKING_DIRECTORY;TIMEOUT" "COMMAND")
  if(NOT A_WORKING_DIRECTORY)
    set(A_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  add_test(NAME ${A_NAME} COMMAND ${LPT_WINE_RUN} ${A_COMMAND} WORKING_DIRECTORY ${A_WORKING_DIRECTORY})
  set_tests_properties(${A_NAME} PROPERTIES FIXTURES_REQUIRED wine-${group} RESOURCE_LOCK wine
                       ENVIRONMENT "${LPT_WINE_ENV}" TIMEOUT ${A_TIMEOUT})
endfunction()
