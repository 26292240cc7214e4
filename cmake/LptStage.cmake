# Run folders: a folder holding executables beside the simulator driver, so
# that a program started from it finds LPTWDMIO.SYS where it expects the
# driver (the directory of its own executable).
#
#   lpt_stage_folder(<name> <dir> <target>...)
#       a target <name>, built by default, that copies the files of the given
#       targets into <dir>; for lptsim_driver, the driver of the run folders
#       (LPT_RUN_DRIVER, set in tools/lptsim)
#   lpt_stage(<target>...)
#       adds the given targets to the run folder ${LPT_STAGE_DIR}
#       (build/<preset>/stage), which tools/lptsim fills with LPTWDMIO.SYS and
#       lptsim.exe; the target lpt_stage builds the whole folder

set(LPT_STAGE_DIR ${CMAKE_BINARY_DIR}/stage)

function(lpt_stage_folder name dir)
  set(copies)
  set(targets)
  foreach(t IN LISTS ARGN)
    if(t STREQUAL "lptsim_driver")
      # The driver a run folder holds is the one the system runs, which on
      # 64-bit Windows is a 64-bit driver whatever the program (see
      # tools/lptsim).
      list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different ${LPT_RUN_DRIVER} ${dir}/LPTWDMIO.SYS)
      list(APPEND targets ${LPT_RUN_DRIVER_TARGET})
    else()
      list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${t}>
           ${dir}/$<TARGET_FILE_NAME:${t}>)
      list(APPEND targets ${t})
    endif()
  endforeach()
  add_custom_target(${name} ALL COMMAND ${CMAKE_COMMAND} -E make_directory ${dir} ${copies} VERBATIM)
  add_dependencies(${name} ${targets})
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

# lpt_add_pe_check(<target> [MANIFEST] [IMPORTS <dll>...])
#   a test pe.<target> that the built file is a PE image for this build's
#   processor (PE32 i386 in the i686 build, PE32+ x86-64 in the x86_64 one)
#   and, with IMPORTS, that it imports from no DLL outside the list (case is
#   ignored): a statically linked program needs nothing beside it. With
#   MANIFEST, a test pe.<target>.manifest that the file carries the
#   program's manifest (tests/imports/check-manifest.py).
function(lpt_add_pe_check target)
  cmake_parse_arguments(PARSE_ARGV 1 A "MANIFEST" "" "IMPORTS")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(format pei-i386)
  else()
    set(format pei-x86-64)
  endif()
  add_test(NAME pe.${target}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/imports/check-pe.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:${target}> ${format}
                   ${A_IMPORTS})
  if(A_MANIFEST)
    add_test(NAME pe.${target}.manifest COMMAND ${CMAKE_SOURCE_DIR}/tests/imports/check-manifest.py
                                                $<TARGET_FILE:${target}>)
  endif()
endfunction()

# lpt_add_import_check(<target> [LOOKUPS <dll> <header> <table>...])
#   a test imports.<target> that every function the built file imports, and
#   every name of each table <table> in <header> that the program looks up
#   in <dll> at run time, is exported by the oldest Windows this build
#   supports (the lists in tests/imports), and that its PE header asks for no
#   later Windows. A missing function is named as dll!name.
function(lpt_add_import_check target)
  cmake_parse_arguments(PARSE_ARGV 1 A "" "" "LOOKUPS")
  list(LENGTH A_LOOKUPS count)
  math(EXPR rest "${count} % 3")
  if(NOT rest EQUAL 0)
    message(FATAL_ERROR "lpt_add_import_check(${target}): LOOKUPS takes triples <dll> <header> <table>")
  endif()
  # One triple (dll, header, table) after another.
  set(lookups)
  while(A_LOOKUPS)
    list(POP_FRONT A_LOOKUPS dll header table)
    list(APPEND lookups --lookups ${dll} ${header} ${table})
  endwhile()
  add_test(NAME imports.${target}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/imports/check-imports.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:${target}>
                   ${LPT_WINNT_EXPORTS} ${LPT_WINNT_VERSION} ${lookups})
endfunction()
