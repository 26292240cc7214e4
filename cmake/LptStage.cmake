# Run folders: a folder holding executables beside the simulator driver, so
# that a program started from it finds LPTWDMIO.SYS where it expects the
# driver (the directory of its own executable).
#
#   lpt_stage_folder(<name> <dir> <target>...)
#       a target <name>, built by default, that copies the files of the given
#       targets into <dir>
#   lpt_stage(<target>...)
#       adds the given targets to the run folder ${LPT_STAGE_DIR}
#       (build/<preset>/stage), which tools/lptsim fills with LPTWDMIO.SYS and
#       lptsim.exe; the target lpt_stage builds the whole folder

set(LPT_STAGE_DIR ${CMAKE_BINARY_DIR}/stage)

function(lpt_stage_folder name dir)
  set(copies)
  foreach(t IN LISTS ARGN)
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${t}>
         ${dir}/$<TARGET_FILE_NAME:${t}>)
  endforeach()
  add_custom_target(${name} ALL COMMAND ${CMAKE_COMMAND} -E make_directory ${dir} ${copies} VERBATIM)
  add_dependencies(${name} ${ARGN})
endfunction()

if(LPT_WINDOWS)
  add_custom_target(lpt_stage ALL)
endif()

function(lpt_stage)
  foreach(t IN LISTS ARGN)
    lpt_stage_folder(lpt_stage_${t} ${LPT_STAGE_DIR} ${t})
    add_dependencies(lpt_stage lpt_stage_${t})
  endforeach()
endfunction()

# lpt_add_pe_check(<target> [IMPORTS <dll>...])
#   a test pe.<target> that the built file is a PE image for this build's
#   processor (PE32 i386 in the i686 build, PE32+ x86-64 in the x86_64 one)
#   and, with IMPORTS, that it imports from no DLL outside the list (case is
#   ignored): a statically linked program needs nothing beside it.
function(lpt_add_pe_check target)
  cmake_parse_arguments(PARSE_ARGV 1 A "" "" "IMPORTS")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(format pei-i386)
  else()
    set(format pei-x86-64)
  endif()
  add_test(NAME pe.${target}
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-pe.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:${target}> ${format}
                   ${A_IMPORTS})
endfunction()
