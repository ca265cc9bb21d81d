# Linux on 32-bit ARM with hardware floating point, ARMv7 (Debian's armhf).
set(triple arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7)
set(qemu arm)
set(ELAPSED_DEB_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
