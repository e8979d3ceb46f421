# PEEKABOO_FUZZ: libFuzzer targets for the form-layout reader, the bitmap
# decoder and the native program's resource table (tests/fuzz), built with
# clang and the sanitizers of PEEKABOO_SANITIZE, in a build tree of their own:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
#       -DPEEKABOO_FUZZ=ON -DPEEKABOO_BUILD_WINDOWS=OFF
#   cmake --build build-fuzz -j --target layout_fuzzer bitmap_fuzzer table_fuzzer fuzz_seeds
#   (cd build-fuzz && ctest -R _fuzz_smoke)              # a few seconds each
#   build-fuzz/bin/layout_fuzzer -max_total_time=600 build-fuzz/fuzz/layout \
#       build-fuzz/fuzz/seeds/layout tests/fuzz/corpus/layout
#   build-fuzz/bin/bitmap_fuzzer -max_total_time=600 build-fuzz/fuzz/bitmap \
#       build-fuzz/fuzz/seeds/bitmap tests/fuzz/corpus/bitmap
#   build-fuzz/bin/table_fuzzer -max_total_time=600 build-fuzz/fuzz/table \
#       build-fuzz/fuzz/seeds/table tests/fuzz/corpus/table
# The first folder collects what the run finds; the seeds are made by the
# build from the program's own layout, pictures and resource table.
include_guard(GLOBAL)

option(PEEKABOO_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(NOT PEEKABOO_FUZZ)
    return()
endif()
if(PEEKABOO_WINDOWS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PEEKABOO_FUZZ needs a native build with clang (CXX=clang++)")
endif()
set(PEEKABOO_SANITIZE ON CACHE BOOL "" FORCE)
# Coverage for the fuzzer everywhere; only the targets link its main.
add_compile_options(-fsanitize=fuzzer-no-link)
