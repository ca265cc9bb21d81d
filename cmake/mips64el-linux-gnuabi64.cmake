# Linux on 64-bit little-endian MIPS (Debian's mips64el).
set(triple mips64el-linux-gnuabi64)
set(CMAKE_SYSTEM_PROCESSOR mips64el)
set(qemu mips64el)
set(ELAPSED_DEB_ARCH mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
