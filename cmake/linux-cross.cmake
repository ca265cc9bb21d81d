# Shared by the Linux cross toolchains: the caller sets `triple` and
# CMAKE_SYSTEM_PROCESSOR, and may set `emulator`; the compilers are Debian's
# g++-<triple> and the programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(NOT DEFINED emulator)
  set(emulator qemu-${CMAKE_SYSTEM_PROCESSOR} -L /usr/${triple})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator})
