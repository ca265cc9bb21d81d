# Linux on 32-bit ARM with software floating point, ARMv5TE (Debian's armel).
set(triple arm-linux-gnueabi)
set(CMAKE_SYSTEM_PROCESSOR armv5te)
set(qemu arm)
set(ELAPSED_DEB_ARCH armel)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
