# Linux on IBM Z, 64-bit and big-endian (Debian's s390x).
set(triple s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(qemu s390x)
set(ELAPSED_DEB_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
