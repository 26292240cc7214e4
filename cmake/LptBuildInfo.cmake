# Run by the package's install step (cmake/LptPackage.cmake): writes
# BUILDINFO.txt beside the program, naming what anyone needs to build the
# same zip byte for byte and compare: the source commit and the exact
# versions of the compiler, the binutils, CMake and CPack that made it, and
# of pandoc, which made the HTML pages.
# Set by the caller: LPT_NAME, LPT_SOURCE_DIR, LPT_CXX, LPT_LINKER,
# LPT_CMAKE_VERSION (the CMake that configured the build), LPT_PANDOC (the
# renderer of the HTML pages).
function(lpt_first_line out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text ERROR_QUIET RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    set(text "unknown (${ARGN} failed)")
  endif()
  string(REGEX REPLACE "\n.*" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND git -C "${LPT_SOURCE_DIR}" rev-parse HEAD OUTPUT_VARIABLE commit
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_result)
if(NOT git_result EQUAL 0 OR commit STREQUAL "")
  set(commit "unknown (sources without their git history)")
else()
  execute_process(COMMAND git -C "${LPT_SOURCE_DIR}" status --porcelain --untracked-files=no
                  OUTPUT_VARIABLE changes ERROR_QUIET)
  if(NOT changes STREQUAL "")
    string(APPEND commit " with local changes: this zip cannot be rebuilt from the commit alone")
  endif()
endif()
# The tool's own version line, and on Debian the exact package it comes
# from: GCC's line says only "12-posix".
function(lpt_tool out program)
  lpt_first_line(text "${program}" --version)
  find_program(dpkg_query dpkg-query)
  if(dpkg_query)
    file(REAL_PATH "${program}" real)
    execute_process(COMMAND dpkg-query -S "${real}" OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE found)
    if(found EQUAL 0)
      string(REGEX REPLACE ":.*" "" package "${owner}")
      execute_process(COMMAND dpkg-query -W "-f=\${Version}" "${package}" OUTPUT_VARIABLE version ERROR_QUIET)
      string(APPEND text " (Debian package ${package} ${version})")
    endif()
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

lpt_tool(compiler "${LPT_CXX}")
lpt_tool(linker "${LPT_LINKER}")
lpt_tool(pandoc "${LPT_PANDOC}")
# CPack is the CMake running this; its package, if Debian's.
lpt_tool(cmake_line "${CMAKE_COMMAND}")
string(REGEX MATCH " \\(Debian package .*\\)$" cmake_package "${cmake_line}")

file(WRITE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/BUILDINFO.txt"
     "${LPT_NAME}\n"
     "\n"
     "Source commit: ${commit}\n"
     "Compiler:      ${compiler}\n"
     "Binutils:      ${linker}\n"
     "CMake:         ${LPT_CMAKE_VERSION}${cmake_package}\n"
     "CPack:         ${CMAKE_VERSION}${cmake_package}\n"
     "Pandoc:        ${pandoc}\n"
     "\n"
     "The same commit built with the same versions gives this zip byte for\n"
     "byte: check out the commit, then\n"
     "  cmake --preset PRESET && cmake --build --preset PRESET --target package\n"
     "with PRESET win32 or win64 as in the zip's name, and compare the zips\n"
     "(or their SHA-256). The README of the sources says more.\n")
