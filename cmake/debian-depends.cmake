# Run by cpack for a program built for another processor: sets the package's
# Depends from the libraries that `elapsed_program` needs and the newest
# version of the C library's symbols that it uses, as dpkg-shlibdeps would.
execute_process(COMMAND ${elapsed_readelf} -d -V -W ${elapsed_program}
  OUTPUT_VARIABLE info RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot read ${elapsed_program}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed "${info}")
foreach(line IN LISTS needed)
  string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" library "${line}")
  # The C library's parts all come with libc6 on the architectures we build.
  if(NOT library MATCHES "^(libc|libm|libdl|libpthread|librt|ld[-a-z0-9_]*)\\.so(\\.[0-9]+)*$")
    message(FATAL_ERROR "no Debian package known for ${library}, needed by ${elapsed_program}")
  endif()
endforeach()
set(newest "")
string(REGEX MATCHALL "Name: GLIBC_[0-9.]+" versions "${info}")
foreach(v IN LISTS versions)
  string(REPLACE "Name: GLIBC_" "" v "${v}")
  if(newest STREQUAL "" OR v VERSION_GREATER newest)
    set(newest "${v}")
  endif()
endforeach()
if(newest STREQUAL "")
  message(FATAL_ERROR "${elapsed_program} names no version of the C library")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest})")
