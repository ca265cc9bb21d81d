# The Linux architectures that a release is made for: the one list of them,
# a row each, its fields parted by '|':
#   1 Debian's name            4 qemu-user's name (- on this machine)
#   2 the GNU triple           5 RPM's name (- where no RPM is made)
#   3 CMAKE_SYSTEM_PROCESSOR   6 readelf's Machine
#   7 where qemu finds the C library: target (/usr/TRIPLE) or host (the
#     machine's own multiarch packages, field 9)
#   8 static PIE possible: yes or no
#   9 Debian packages the tests need beyond g++-TRIPLE (- for none)
#  10 what readelf -h must show of the float ABI (- for nothing)
#  11 the oldest Linux that the static program runs on, as the C library
#     linked into it says (the ABI tag of its ELF notes): the floor of every
#     package that carries it
set(ELAPSED_ARCHITECTURES
  "amd64|x86_64-linux-gnu|x86_64|-|x86_64|Advanced Micro Devices X86-64|host|yes|-|-|3.2.0"
  "arm64|aarch64-linux-gnu|aarch64|aarch64|aarch64|AArch64|target|yes|-|-|3.7.0"
  "armel|arm-linux-gnueabi|armv5te|arm|-|ARM|target|no|-|soft-float ABI|3.2.0"
  "armhf|arm-linux-gnueabihf|armv7|arm|-|ARM|target|no|-|hard-float ABI|3.2.0"
  # With -L /usr/i686-linux-gnu the host's ld.so.cache mixes two C libraries
  # and forked children spin: i386 runs on the host's own 32-bit libraries.
  "i386|i686-linux-gnu|i686|i386|-|Intel 80386|host|yes|libc6-i386 lib32stdc++6|-|3.2.0"
  "mips64el|mips64el-linux-gnuabi64|mips64el|mips64el|-|MIPS R3000|target|no|-|-|3.2.0"
  "mipsel|mipsel-linux-gnu|mipsel|mipsel|-|MIPS R3000|target|no|-|-|3.2.0"
  "ppc64el|powerpc64le-linux-gnu|ppc64le|ppc64le|-|PowerPC64|target|no|-|-|3.10.0"
  "riscv64|riscv64-linux-gnu|riscv64|riscv64|-|RISC-V|target|no|-|-|4.15.0"
  "s390x|s390x-linux-gnu|s390x|s390x|-|IBM S/390|target|no|-|-|3.2.0"
)
set(elapsed_architecture_fields
  deb triple processor qemu rpm machine libs static_pie packages abi kernel)
# What each field may hold, so that a stray word is an error, not a value.
set(elapsed_architecture_deb "^[a-z0-9]+$")
set(elapsed_architecture_triple "^[a-z0-9_]+-linux-gnu[a-z0-9]*$")
set(elapsed_architecture_processor "^[a-z0-9_]+$")
set(elapsed_architecture_qemu "^([a-z0-9_]+|-)$")
set(elapsed_architecture_rpm "^([a-z0-9_]+|-)$")
set(elapsed_architecture_machine "^[A-Za-z0-9][A-Za-z0-9 /-]*$")
set(elapsed_architecture_libs "^(target|host)$")
set(elapsed_architecture_static_pie "^(yes|no)$")
set(elapsed_architecture_packages "^(-|[a-z0-9.+-]+( [a-z0-9.+-]+)*)$")
set(elapsed_architecture_abi "^(-|(soft|hard)-float ABI)$")
set(elapsed_architecture_kernel "^[0-9]+\\.[0-9]+\\.[0-9]+$")

# Sets ELAPSED_ARCH_<FIELD> for the row of Debian's name ARCH; a row that is
# malformed, and an ARCH with no row, stop CMake with a message naming them.
function(elapsed_architecture arch)
  set(found "")
  foreach(row IN LISTS ELAPSED_ARCHITECTURES)
    string(REPLACE "|" ";" fields "${row}")
    list(LENGTH fields count)
    list(LENGTH elapsed_architecture_fields want)
    if(NOT count EQUAL want)
      message(FATAL_ERROR "architectures.cmake: a row of ${count} fields, not ${want}: ${row}")
    endif()
    set(i 0)
    foreach(name IN LISTS elapsed_architecture_fields)
      list(GET fields ${i} value)
      string(STRIP "${value}" value)
      if(NOT value MATCHES "${elapsed_architecture_${name}}")
        message(FATAL_ERROR "architectures.cmake: field ${name} is '${value}' in: ${row}")
      endif()
      set(${name} "${value}")
      math(EXPR i "${i} + 1")
    endforeach()
    if(deb STREQUAL arch)
      set(found "${row}")
      foreach(name IN LISTS elapsed_architecture_fields)
        string(TOUPPER "${name}" upper)
        set(ELAPSED_ARCH_${upper} "${${name}}" PARENT_SCOPE)
      endforeach()
    endif()
  endforeach()
  if(found STREQUAL "")
    message(FATAL_ERROR "architectures.cmake has no row for ${arch}")
  endif()
endfunction()

# cmake -P cmake/architectures.cmake prints the fields' names, then every
# row, checked, its fields parted by tabs: scripts take them by name
# (tests/common.sh).
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  string(REPLACE ";" "\t" line "${elapsed_architecture_fields}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${line}")
  foreach(row IN LISTS ELAPSED_ARCHITECTURES)
    string(REGEX REPLACE "\\|.*" "" arch "${row}")
    elapsed_architecture(${arch})
    set(line "")
    foreach(name IN LISTS elapsed_architecture_fields)
      string(TOUPPER "${name}" upper)
      string(APPEND line "${ELAPSED_ARCH_${upper}}\t")
    endforeach()
    string(REGEX REPLACE "\t$" "" line "${line}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${line}")
  endforeach()
endif()
