# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (package
# g++-mingw-w64-x86-64-posix). The posix thread model is the one whose
# libstdc++ has std::thread, std::mutex and the rest; the win32 one has not.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SELECT_STUDENTS_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SELECT_STUDENTS_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SELECT_STUDENTS_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SELECT_STUDENTS_MINGW_TRIPLE}-windres)

# Headers and libraries from the Windows sysroot only, never from the Linux
# host; programs that run during the build come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${SELECT_STUDENTS_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
