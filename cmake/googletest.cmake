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
    set(gtest_source ${ELAPSED_GTEST_SOURCE})
    if(WIN32)
      # mingw's win32 thread model has no std::mutex, which GoogleTest's
      # thread safety and its Windows death tests need; no test of ours uses
      # either. A copy of the sources is built with both off.
      set(gtest_source ${PROJECT_BINARY_DIR}/googletest-src)
      file(COPY ${ELAPSED_GTEST_SOURCE}/ DESTINATION ${gtest_source})
      set(port ${gtest_source}/googletest/include/gtest/internal/gtest-port.h)
      file(READ ${port} text)
      string(REPLACE "#define GTEST_HAS_DEATH_TEST 1" "#define GTEST_HAS_DEATH_TEST 0" text "${text}")
      file(WRITE ${port} "${text}")
    endif()
    add_subdirectory(${gtest_source} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # Its own code is not ours to lint.
    set_target_properties(gtest gtest_main PROPERTIES CXX_CLANG_TIDY "")
    # Its headers are the system's to us, so that our warnings skip them.
    foreach(lib gtest gtest_main)
      get_target_property(dirs ${lib} INTERFACE_INCLUDE_DIRECTORIES)
      set_target_properties(${lib} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${dirs}")
    endforeach()
    if(WIN32)
      target_compile_definitions(gtest PUBLIC GTEST_IS_THREADSAFE=0)
    endif()
  else()
    message(NOTICE "elapsed: no GoogleTest, neither installed nor as sources in "
      "ELAPSED_GTEST_SOURCE (${ELAPSED_GTEST_SOURCE}): the tests are not built")
    set(BUILD_TESTING OFF)
  endif()
endif()
