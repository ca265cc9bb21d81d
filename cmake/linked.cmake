# What a program that links its runtimes in (ELAPSED_STATIC, or any Windows
# build) holds of others' code, and the notice that tells it: NOTICE in the
# build folder (NOTICE.txt, with CRLF line ends, for Windows). For each
# library linked in, its name and licence and, where dpkg knows the file
# the compiler links, the Debian source package and version that built it,
# which is where its sources are. Sets
#   ELAPSED_LINKED_SOURCES  "glibc (= 2.36-9+deb12u15), gcc-12 (= ...)": a
#                           Debian package's Built-Using; empty
#                           where dpkg is not there
#   ELAPSED_LINKED_LICENSE  the SPDX expression of what the program holds,
#                           its own licence first
#   ELAPSED_NOTICE          the notice's path
set(ELAPSED_LINKED_SOURCES "")
set(ELAPSED_LINKED_LICENSE "MIT")
set(linked_list "")
set(linked_sources "")
find_program(ELAPSED_DPKG_QUERY dpkg-query)
# elapsed_linked(FILE NAME LICENCE): the library that the compiler links as
# FILE (libc.a, say), called NAME, under LICENCE (SPDX).
# Sets linked_package to the Debian package that holds FILE, if any.
function(elapsed_linked file name licence)
  set(from "")
  set(linked_package "" PARENT_SCOPE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${file}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(NOT failed AND IS_ABSOLUTE "${path}" AND ELAPSED_DPKG_QUERY)
    get_filename_component(path "${path}" REALPATH)
    execute_process(COMMAND ${ELAPSED_DPKG_QUERY} -S ${path}
      OUTPUT_VARIABLE owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(NOT failed AND owner MATCHES "^([^:, ]+)(:[a-z0-9]+)?: ")
      set(linked_package "${CMAKE_MATCH_1}" PARENT_SCOPE)
      execute_process(COMMAND ${ELAPSED_DPKG_QUERY} -W "-f=\${source:Package} (= \${source:Version})"
        ${CMAKE_MATCH_1}${CMAKE_MATCH_2}
        OUTPUT_VARIABLE from ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
      if(failed)
        set(from "")
      endif()
    endif()
  endif()
  set(line "- ${name},\n  under ${licence}")
  if(from)
    string(APPEND line ",\n  built from the Debian source package ${from}")
    list(APPEND linked_sources "${from}")
    set(linked_sources "${linked_sources}" PARENT_SCOPE)
  endif()
  set(linked_list "${linked_list}${line}\n" PARENT_SCOPE)
  set(ELAPSED_LINKED_LICENSE "${ELAPSED_LINKED_LICENSE} AND ${licence}" PARENT_SCOPE)
endfunction()

set(gcc_runtime "GPL-3.0-or-later WITH GCC-exception-3.1")
if(WIN32)
  elapsed_linked(libstdc++.a "GCC's runtime libraries, libstdc++ and libgcc" "${gcc_runtime}")
  elapsed_linked(libmingwex.a "the mingw-w64 runtime" "ZPL-2.1")
  # Its notices, conditions and disclaimer, as its Debian package has them.
  set(ELAPSED_MINGW_COPYRIGHT /usr/share/doc/${linked_package}/copyright)
  if(NOT linked_package OR NOT EXISTS ${ELAPSED_MINGW_COPYRIGHT})
    message(FATAL_ERROR "linked.cmake: no copyright file of the mingw-w64 runtime (libmingwex.a) found")
  endif()
  set(notice_texts "mingw-w64.txt, the mingw-w64 runtime's\ncopyright notices, conditions and disclaimer")
  set(ELAPSED_NOTICE ${PROJECT_BINARY_DIR}/NOTICE.txt)
else()
  elapsed_linked(libc.a "the GNU C Library" "LGPL-2.1-or-later")
  elapsed_linked(libstdc++.a "GCC's runtime libraries, libstdc++ and libgcc" "${gcc_runtime}")
  set(notice_texts "LGPL-2.1, the GNU Lesser General Public License\nthat the GNU C Library is under")
  set(ELAPSED_NOTICE ${PROJECT_BINARY_DIR}/NOTICE)
endif()
list(REMOVE_DUPLICATES linked_sources)
list(JOIN linked_sources ", " ELAPSED_LINKED_SOURCES)
set(sources_where "")
if(ELAPSED_LINKED_SOURCES)
  set(sources_where "
The sources of each are those of its Debian source package: `apt-get source
NAME=VERSION` on Debian, or https://snapshot.debian.org/package/NAME/VERSION/.")
endif()
file(READ ${CMAKE_CURRENT_LIST_DIR}/notice.txt.in notice)
string(CONFIGURE "${notice}" notice @ONLY)
if(WIN32)
  string(REPLACE "\n" "\r\n" notice "${notice}")
endif()
elapsed_write(${ELAPSED_NOTICE} "${notice}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/notice.txt.in)
