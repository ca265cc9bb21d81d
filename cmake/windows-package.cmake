# What a Windows user gets: elapsed-X.Y.Z-windows-x86_64.zip, whose one folder
# of that name holds the program, a README.txt for Windows and the licence,
# both with CRLF line ends, from `cpack -G ZIP`. The program links in no code whose licence asks
# for a notice of its own: the win32 thread model leaves winpthreads out.
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows-readme.txt ${PROJECT_BINARY_DIR}/README.txt
  @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt @ONLY
  NEWLINE_STYLE CRLF)
install(TARGETS elapsed RUNTIME DESTINATION .)
install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME elapsed-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
# One folder, named as the ZIP is, so that unzipping leaves nothing loose.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
# Its entries in one order, whatever order the file system lists them in.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/zip-order.cmake)
include(CPack)
