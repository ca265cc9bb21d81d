# Linux on 64-bit RISC-V (Debian's riscv64).
set(triple riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(qemu riscv64)
set(ELAPSED_DEB_ARCH riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
