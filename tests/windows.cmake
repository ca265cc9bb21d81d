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

set(here ${CMAKE_CURRENT_SOURCE_DIR})
set(wine_env WINEPREFIX=${wineprefix} WINEDEBUG=-all)
# Each test under wine shares the fixture's wine, and names what it needs.
function(under_wine name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "NEEDS;ENV;COMMAND")
  elapsed_test(NAME ${name} LAUNCHED LABELS e2e NEEDS wine ${arg_NEEDS} FIXTURE_REQUIRED wine
    ENV ${wine_env} ${arg_ENV} COMMAND ${arg_COMMAND})
endfunction()
elapsed_test(NAME wine_start LAUNCHED NEEDS wine wineserver FIXTURE_SETUP wine ENV ${wine_env}
  COMMAND ${here}/wine_fixture.sh start)
elapsed_test(NAME wine_stop LAUNCHED NEEDS wine wineserver FIXTURE_CLEANUP wine ENV ${wine_env}
  COMMAND ${here}/wine_fixture.sh stop)
under_wine(unit_under_wine COMMAND ${wine} $<TARGET_FILE:elapsed_unit>)
under_wine(e2e_under_wine ENV ELAPSED_PROGRAM=$<TARGET_FILE:elapsed> ELAPSED_LAUNCH=${wine}
  COMMAND ${PROJECT_BINARY_DIR}/host/tests/elapsed_e2e --gtest_filter=-*terminal*:*faults*)
under_wine(console_under_wine NEEDS tmux
  COMMAND ${here}/wine_console.sh $<TARGET_FILE:elapsed> ${PROJECT_VERSION} ${ELAPSED_DATE})
# The console API where wine cannot refuse: kernel32's imports stubbed.
add_executable(elapsed_console_windows console_windows.cpp)
target_link_libraries(elapsed_console_windows PRIVATE elapsed_console elapsed_warnings)
under_wine(console_api_under_wine NEEDS tmux COMMAND ${here}/wine_console_api.sh $<TARGET_FILE:elapsed_console_windows>)
# The program's loop on a model of kernel32 that behaves as Windows is
# documented to, where wine does not.
add_executable(elapsed_windows_model windows_model.cpp kernel32.cpp)
target_link_libraries(elapsed_windows_model PRIVATE elapsed_sets GTest::gtest_main elapsed_version elapsed_warnings)
under_wine(model_under_wine COMMAND ${wine} $<TARGET_FILE:elapsed_windows_model>)
under_wine(german_under_wine NEEDS tmux localedef COMMAND ${here}/wine_german.sh $<TARGET_FILE:elapsed>)
elapsed_test(NAME zip LABELS shipping NEEDS zipinfo unzip
  COMMAND ${here}/zip.sh ${PROJECT_BINARY_DIR} ${PROJECT_VERSION} "${PROJECT_DESCRIPTION}")
