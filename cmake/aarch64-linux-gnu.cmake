# Cross-compiles for 64-bit ARM Linux with Debian's cross compiler (package
# g++-aarch64-linux-gnu), to be run on an x86-64 machine under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(SELECT_STUDENTS_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${SELECT_STUDENTS_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${SELECT_STUDENTS_CROSS_TRIPLE}-g++)

# Fully static, C library included, so that qemu-aarch64 runs the program
# without an ARM sysroot to load shared libraries from.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Headers and libraries from the ARM sysroot only, never from the x86-64
# host; programs that run during the build come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${SELECT_STUDENTS_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
