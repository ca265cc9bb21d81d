# Run by CPack once it has made the ZIP (CPACK_POST_BUILD_SCRIPTS): the ZIP
# made again from the same files, its entries in one fixed order, since
# CPack takes them in whatever order the file system lists them.
# Every time of every entry is SOURCE_DATE_EPOCH's, which CPackOptions.cmake
# has set and `cmake -E tar` reads (its --mtime would leave the access and
# change times of the files as they are); a ZIP records local times, so they
# are taken in UTC.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  message(FATAL_ERROR "zip-order.cmake: SOURCE_DATE_EPOCH is not set")
endif()
set(ENV{TZ} UTC)
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  file(GLOB_RECURSE entries RELATIVE ${CPACK_TOPLEVEL_DIRECTORY} ${CPACK_TEMPORARY_DIRECTORY}/*)
  list(SORT entries)
  string(REPLACE ";" "\n" list "${entries}")
  file(WRITE ${CPACK_TOPLEVEL_DIRECTORY}/entries.txt "${list}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip}.sorted --format=zip --files-from=entries.txt
    WORKING_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "zip-order.cmake: could not make ${zip} again")
  endif()
  file(RENAME ${zip}.sorted ${zip})
endforeach()
