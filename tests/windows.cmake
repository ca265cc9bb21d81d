# The Windows program's tests, under wine: the unit tables, built for
# Windows; the end-to-end sessions of a host build of the test driver (they
# fork and use pseudo-terminals, which a Windows program cannot), pointed at
# elapsed.exe, all but those that only a terminal or the fault shim can run;
# a real console (wine in tmux); and the ZIP. All of them share one wine,
# started by the fixture's first test and stopped by its last.
set(wineprefix ${PROJECT_BINARY_DIR}/wine)
set(wine ${CMAKE_CURRENT_SOURCE_DIR}/wine.sh)

include(ExternalProject)
ExternalProject_Add(elapsed_host_driver
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PROJECT_BINARY_DIR}/host
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DELAPSED_HARDEN=OFF
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

add_test(NAME wine_start COMMAND ${needs} wine wineserver -- ${CMAKE_CURRENT_SOURCE_DIR}/wine_fixture.sh start)
add_test(NAME wine_stop COMMAND ${needs} wine wineserver -- ${CMAKE_CURRENT_SOURCE_DIR}/wine_fixture.sh stop)
add_test(NAME unit_under_wine COMMAND ${needs} wine -- ${wine} $<TARGET_FILE:elapsed_unit>)
add_test(NAME e2e_under_wine COMMAND ${needs} wine -- ${PROJECT_BINARY_DIR}/host/tests/elapsed_e2e
  --gtest_filter=-*terminal*:*faults*)
add_test(NAME console_under_wine COMMAND ${needs} wine tmux -- ${CMAKE_CURRENT_SOURCE_DIR}/wine_console.sh
  $<TARGET_FILE:elapsed> ${PROJECT_VERSION} ${ELAPSED_DATE})
# The console API where wine cannot refuse: kernel32's imports stubbed.
add_executable(elapsed_console_windows console_windows.cpp)
target_link_libraries(elapsed_console_windows PRIVATE elapsed_console elapsed_warnings)
add_test(NAME console_api_under_wine COMMAND ${needs} wine tmux --
  ${CMAKE_CURRENT_SOURCE_DIR}/wine_console_api.sh $<TARGET_FILE:elapsed_console_windows>)
# The program's loop on a model of kernel32 that behaves as Windows is
# documented to, where wine does not.
add_executable(elapsed_windows_model windows_model.cpp kernel32.cpp)
target_link_libraries(elapsed_windows_model PRIVATE elapsed_sets GTest::gtest_main elapsed_warnings)
target_compile_definitions(elapsed_windows_model PRIVATE ELAPSED_VERSION="${PROJECT_VERSION}"
  ELAPSED_DATE="${ELAPSED_DATE}")
add_test(NAME model_under_wine COMMAND ${needs} wine -- ${wine} $<TARGET_FILE:elapsed_windows_model>)
add_test(NAME german_under_wine COMMAND ${needs} wine tmux localedef --
  ${CMAKE_CURRENT_SOURCE_DIR}/wine_german.sh $<TARGET_FILE:elapsed>)
add_test(NAME zip COMMAND ${needs} zipinfo unzip -- ${CMAKE_CURRENT_SOURCE_DIR}/zip.sh
  ${PROJECT_BINARY_DIR} ${PROJECT_VERSION} "${PROJECT_DESCRIPTION}")
set(under_wine unit_under_wine model_under_wine e2e_under_wine console_under_wine console_api_under_wine
  german_under_wine)
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
set_tests_properties(${under_wine} PROPERTIES FIXTURES_REQUIRED wine LABELS e2e)
set_tests_properties(zip PROPERTIES LABELS shipping)
set_tests_properties(wine_start wine_stop ${under_wine} zip PROPERTIES SKIP_RETURN_CODE 77)
set(wine_env WINEPREFIX=${wineprefix} WINEDEBUG=-all)
set_tests_properties(wine_start wine_stop ${under_wine} PROPERTIES ENVIRONMENT "${wine_env}")
set_tests_properties(e2e_under_wine PROPERTIES ENVIRONMENT
  "${wine_env};ELAPSED_PROGRAM=$<TARGET_FILE:elapsed>;ELAPSED_LAUNCH=${wine};ELAPSED_PATIENCE=${patience_launched}")
