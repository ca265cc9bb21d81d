# Linux on another processor: ELAPSED_ARCH names the row of
# architectures.cmake (Debian's name: arm64, armhf, ...). The compilers are
# Debian's g++-TRIPLE, and the programs run under qemu-user, on the
# target's libraries in /usr/TRIPLE or on the machine's own multiarch ones.
if(NOT ELAPSED_ARCH)
  message(FATAL_ERROR "the Linux toolchain needs ELAPSED_ARCH, such as -DELAPSED_ARCH=arm64")
endif()
# The checks CMake compiles read this file again, in a project of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ELAPSED_ARCH)
include(${CMAKE_CURRENT_LIST_DIR}/../architectures.cmake)
elapsed_architecture(${ELAPSED_ARCH})
if(ELAPSED_ARCH_QEMU STREQUAL "-")
  message(FATAL_ERROR "${ELAPSED_ARCH} is this machine's: build it without a toolchain")
endif()
set(triple ${ELAPSED_ARCH_TRIPLE})
set(ELAPSED_DEB_ARCH ${ELAPSED_ARCH})
if(NOT ELAPSED_ARCH_RPM STREQUAL "-")
  set(ELAPSED_RPM_ARCH ${ELAPSED_ARCH_RPM})
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${ELAPSED_ARCH_PROCESSOR})
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(ELAPSED_ARCH_LIBS STREQUAL "target")
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${ELAPSED_ARCH_QEMU} -L /usr/${triple})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${ELAPSED_ARCH_QEMU})
endif()
