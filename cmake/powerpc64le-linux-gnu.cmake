# Linux on 64-bit little-endian POWER (Debian's ppc64el).
set(triple powerpc64le-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(qemu ppc64le)
set(ELAPSED_DEB_ARCH ppc64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
