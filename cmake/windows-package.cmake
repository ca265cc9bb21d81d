# What a Windows user gets: elapsed-X.Y.Z-windows-x86_64.zip, whose one folder
# of that name holds the program, a README.txt for Windows and the licence,
# both with CRLF line ends, from `cpack -G ZIP`; and the notice of what is
# linked into the program (linked.cmake) with the mingw-w64 runtime's
# notices, whose licence asks for them (the win32 thread model leaves
# winpthreads out).
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows-readme.txt ${PROJECT_BINARY_DIR}/README.txt
  @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt @ONLY
  NEWLINE_STYLE CRLF)
file(READ ${ELAPSED_MINGW_COPYRIGHT} mingw)
string(REPLACE "\n" "\r\n" mingw "${mingw}")
elapsed_write(${PROJECT_BINARY_DIR}/mingw-w64.txt "${mingw}")
install(TARGETS elapsed RUNTIME DESTINATION .)
install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt ${ELAPSED_NOTICE}
  ${PROJECT_BINARY_DIR}/mingw-w64.txt DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME elapsed-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
# One folder, named as the ZIP is, so that unzipping leaves nothing loose.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
# Its entries in one order, whatever order the file system lists them in.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/zip-order.cmake)
include(CPack)
