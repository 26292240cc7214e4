# The request fuzzer reaches a control code only through its table CODES:
# one left out is never sent, and its handling never fuzzed. The codes stand
# in one list, LPTSIM_CONTROL_CODES of lptsimctl.h; this fails when the
# header gives a code outside that list (a #define of its own, which nothing
# made from the list would know), when two rows share a value, or when the
# fuzzer's table is not made from the list.
#
#   cmake -DHEADER=tools/lptsim/lptsimctl.h -DFUZZER=fuzz/FuzzSimRequests.cpp -P CheckCodes.cmake
cmake_policy(SET CMP0057 NEW)
file(STRINGS ${HEADER} defines REGEX "^#define IOCTL_LPTSIM_[A-Z_]+ ")
if(defines)
  message(FATAL_ERROR "control codes outside LPTSIM_CONTROL_CODES: ${defines}")
endif()
# The list's lines end in backslashes, which would join them into one
# entry of a CMake list: the rows are matched in the whole text.
file(READ ${HEADER} header)
string(REGEX MATCHALL "X\\([A-Z_]+, 0x[0-9A-Fa-f]+u, [A-Za-z]+\\)" rows "${header}")
list(LENGTH rows count)
if(count EQUAL 0)
  message(FATAL_ERROR "no control codes found in ${HEADER}")
endif()
set(values)
foreach(row IN LISTS rows)
  string(REGEX MATCH "0x[0-9A-Fa-f]+" value "${row}")
  string(TOUPPER "${value}" value)
  if(value IN_LIST values)
    message(FATAL_ERROR "two control codes have the value ${value}")
  endif()
  list(APPEND values ${value})
endforeach()
file(READ ${FUZZER} source)
string(REGEX MATCH "const unsigned CODES\\[\\] = {[^}]*}" table "${source}")
if(NOT table)
  message(FATAL_ERROR "no table CODES in ${FUZZER}")
endif()
string(FIND "${table}" "LPTSIM_CONTROL_CODES(" made)
if(made EQUAL -1)
  message(FATAL_ERROR "the request fuzzer's CODES is not made from LPTSIM_CONTROL_CODES")
endif()
message(STATUS "the request fuzzer's table has all ${count} control codes")
