# Shared by the Linux cross toolchains. The caller sets `triple` (Debian's
# name of the GNU target), CMAKE_SYSTEM_PROCESSOR, `qemu` (qemu-user's name
# of the processor) and ELAPSED_DEB_ARCH (Debian's name of the architecture),
# and may set `emulator`. The compilers are Debian's g++-<triple>, and the
# programs run under qemu-user on the target's libraries in /usr/<triple>.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(NOT DEFINED emulator)
  set(emulator qemu-${qemu} -L /usr/${triple})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator})
