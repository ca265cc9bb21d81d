# The copyright holder, as LICENSE names it, in ELAPSED_COPYRIGHT; a changed
# LICENSE configures the build anew, and with it every file made from it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE ELAPSED_LICENCE)
if(NOT ELAPSED_LICENCE MATCHES "Copyright \\(c\\) ([^\n]+)")
  message(FATAL_ERROR "LICENSE names no copyright holder")
endif()
set(ELAPSED_COPYRIGHT "${CMAKE_MATCH_1}")
