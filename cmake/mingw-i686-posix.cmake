# mingw-w64 for 32-bit Windows with the posix thread model, whose C++
# library has std::thread and std::mutex (the tests' Google Test needs them).
include("${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake")
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
