# Linux on 32-bit little-endian MIPS (Debian's mipsel).
set(triple mipsel-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(qemu mipsel)
set(ELAPSED_DEB_ARCH mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
