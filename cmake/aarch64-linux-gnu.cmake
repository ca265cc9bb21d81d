# Linux on 64-bit ARM (Debian's arm64).
set(triple aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(qemu aarch64)
set(ELAPSED_DEB_ARCH arm64)
set(ELAPSED_RPM_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
