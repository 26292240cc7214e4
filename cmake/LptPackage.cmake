# The release package of a Windows build:
#
#   cmake --build --preset win32 --target package
#
# writes lpttest-<version>-win32.zip (win64 in the 64-bit build) and
# lpttest-<version>-win32.zip.sha256 into the build folder. The zip holds one
# folder of that name with the program and lptctl (the port from a script),
# the operator's guides with their picture and the check list of first runs
# on Windows, the licence notice of what is linked into the programs, and
# BUILDINFO.txt (the source commit and the tools that built it). The
# version is the project's, the one the version resources carry.
#
# The simulator driver is never in it: it is a bench for Wine that answers
# under the real driver's file name, and on an operator's machine it would
# pass for the port driver while driving no port.
#
# The same sources give the same zip, byte for byte: the files carry no build
# time or build path (see the top-level CMakeLists.txt), and the archive gets
# fixed times (LptPackageConfig.cmake) and a fixed order
# (LptPackageOrder.cmake), and no owner. scripts/check-reproducible.sh shows it.

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(LPT_PACKAGE_FLAVOUR win32)
else()
  set(LPT_PACKAGE_FLAVOUR win64)
endif()

install(TARGETS lpttest lptctl RUNTIME DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/docs/GUIDE.md ${CMAKE_SOURCE_DIR}/docs/GUIDE.en.md
              ${CMAKE_SOURCE_DIR}/docs/guide-window.png ${CMAKE_SOURCE_DIR}/docs/guide-capture.png
              ${CMAKE_SOURCE_DIR}/docs/NOTICE.txt
              ${CMAKE_SOURCE_DIR}/docs/WINDOWS.md DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
# BUILDINFO.txt: the commit and the tools, so that anyone can rebuild the zip
# and compare it with ours.
install(CODE "
  set(LPT_NAME \"lpttest ${PROJECT_VERSION} ${LPT_PACKAGE_FLAVOUR}\")
  set(LPT_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
  set(LPT_CXX \"${CMAKE_CXX_COMPILER}\")
  set(LPT_LINKER \"${CMAKE_LINKER}\")
  set(LPT_CMAKE_VERSION \"${CMAKE_VERSION}\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/LptBuildInfo.cmake\")
")

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME lpttest)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(LPT_PACKAGE_NAME lpttest-${PROJECT_VERSION}-${LPT_PACKAGE_FLAVOUR})
set(CPACK_PACKAGE_FILE_NAME ${LPT_PACKAGE_NAME})
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/LptPackageConfig.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/LptPackageOrder.cmake)
# For LptPackageConfig.cmake: the commit whose time the files in the zip carry.
set(CPACK_LPT_SOURCE_DIR ${CMAKE_SOURCE_DIR})
include(CPack)

# package.contents: the package builds, holds what it should and nothing
# else, and its checksum file is right. (include(CPack) leaves
# CPACK_PACKAGE_FILE_NAME naming the source package, hence LPT_PACKAGE_NAME.)
add_test(NAME package.contents
         COMMAND ${CMAKE_SOURCE_DIR}/tests/package/check-package.sh ${CMAKE_BINARY_DIR}
                 ${LPT_PACKAGE_NAME} ${PROJECT_VERSION})
set_tests_properties(package.contents PROPERTIES TIMEOUT 600 RESOURCE_LOCK package)
