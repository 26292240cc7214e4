# The request fuzzer reaches a control code only through its table CODES:
# one left out is never sent, and its handling never fuzzed. Fails naming
# each IOCTL_LPTSIM_ code of lptsimctl.h the table lacks.
#
#   cmake -DHEADER=tools/lptsim/lptsimctl.h -DFUZZER=fuzz/FuzzSimRequests.cpp -P CheckCodes.cmake
file(STRINGS ${HEADER} defines REGEX "^#define IOCTL_LPTSIM_[A-Z_]+ ")
file(READ ${FUZZER} source)
string(REGEX MATCH "const unsigned CODES\\[\\] = {[^}]*}" table "${source}")
if(NOT table)
  message(FATAL_ERROR "no table CODES in ${FUZZER}")
endif()
set(missing)
foreach(line IN LISTS defines)
  string(REGEX MATCH "IOCTL_LPTSIM_[A-Z_]+" code "${line}")
  string(REGEX MATCH "[^A-Z_]${code}[^A-Z_]" found "${table}")
  if(NOT found)
    list(APPEND missing ${code})
  endif()
endforeach()
list(LENGTH defines count)
if(count EQUAL 0)
  message(FATAL_ERROR "no control codes found in ${HEADER}")
endif()
if(missing)
  message(FATAL_ERROR "the request fuzzer never sends: ${missing}")
endif()
message(STATUS "the request fuzzer's table has all ${count} control codes")
