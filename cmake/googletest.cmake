# GoogleTest for the tests: the system's, else its sources built here (Debian's
# libgtest-dev ships them, and a cross build needs them for its target), else
# no tests at all. The program builds either way.
find_package(GTest QUIET)
if(NOT GTest_FOUND)
  set(ELAPSED_GTEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest's sources, built here when no GoogleTest is installed for the target")
  if(EXISTS ${ELAPSED_GTEST_SOURCE}/CMakeLists.txt)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(${ELAPSED_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    set_target_properties(gtest gtest_main PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
  else()
    message(NOTICE "elapsed: no GoogleTest, neither installed nor as sources in "
      "ELAPSED_GTEST_SOURCE (${ELAPSED_GTEST_SOURCE}): the tests are not built")
    set(BUILD_TESTING OFF)
  endif()
endif()
