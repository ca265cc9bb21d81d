# A fault for the failsafe, included by a commit of a scratch clone: every
# configure of it fails where it runs as root of the machine, whose user
# namespace maps every id to itself, or can open the release's lock.
file(READ /proc/self/uid_map elapsed_fault_map)
string(REGEX REPLACE "[ \t\n]+" " " elapsed_fault_map "${elapsed_fault_map}")
if(elapsed_fault_map STREQUAL " 0 0 4294967295 ")
  message(FATAL_ERROR "a fault of the failsafe: the build runs as root of the machine")
endif()
file(GLOB elapsed_fault_fds /proc/self/fd/*)
foreach(fd IN LISTS elapsed_fault_fds)
  # (the folder's own descriptor, which the listing closed, is gone)
  if(IS_SYMLINK ${fd})
    file(READ_SYMLINK ${fd} elapsed_fault_target)
    if(elapsed_fault_target MATCHES "/build/\\.release/lock$")
      message(FATAL_ERROR "a fault of the failsafe: the build holds the release's lock open")
    endif()
  endif()
endforeach()
