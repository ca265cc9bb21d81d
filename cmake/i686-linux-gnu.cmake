# Linux on 32-bit x86 (Debian's i386). The programs run on the host's own
# 32-bit C library (libc6-i386, lib32stdc++6): with -L /usr/i686-linux-gnu
# the host's ld.so.cache mixes two C libraries and forked children spin.
set(triple i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(qemu i386)
set(ELAPSED_DEB_ARCH i386)
set(emulator qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
