# Cross build for the amplifier's board: 32-bit ARM (Debian armhf), with
# Debian's cross compiler and the armhf libraries installed as multiarch
# packages (scripts/install-deps.sh armhf). The programs and tests run here
# under qemu user-mode emulation.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# The armhf libraries, the C library among them, are the multiarch packages
# under / (not the cross compiler's own copy, which must not mix with them).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig")
# GCC notes every std::vector iterator passed by value that the ARM calling
# convention changed in GCC 7.1: nothing here mixes code from before it.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
