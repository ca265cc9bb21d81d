# Run by CPack once it has made the ZIP (CPACK_POST_BUILD_SCRIPTS): the ZIP
# made again from the same files, its entries in one fixed order, since
# CPack takes them in whatever order the file system lists them.
# A ZIP records local times: they are UTC's, on SOURCE_DATE_EPOCH's day,
# which string(TIMESTAMP) reads.
set(ENV{TZ} UTC)
string(TIMESTAMP when "%Y-%m-%d %H:%M:%S UTC" UTC)
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  file(GLOB_RECURSE entries RELATIVE ${CPACK_TOPLEVEL_DIRECTORY} ${CPACK_TEMPORARY_DIRECTORY}/*)
  list(SORT entries)
  string(REPLACE ";" "\n" list "${entries}")
  file(WRITE ${CPACK_TOPLEVEL_DIRECTORY}/entries.txt "${list}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip}.sorted --format=zip "--mtime=${when}"
      --files-from=entries.txt
    WORKING_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "zip-order.cmake: could not make ${zip} again")
  endif()
  file(RENAME ${zip}.sorted ${zip})
endforeach()
