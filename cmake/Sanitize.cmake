# PEEKABOO_SANITIZE: the native build with the address and undefined-
# behaviour sanitizers and the standard library's own checks, in a build
# tree of its own, as scripts/test.sh builds and runs it:
#   cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEEKABOO_SANITIZE=ON -DPEEKABOO_BUILD_WINDOWS=OFF
#   cmake --build build-sanitize -j && (cd build-sanitize && ctest -j8 -E 'windows|_fuzz_smoke$')
# Every report ends the test that caused it.
include_guard(GLOBAL)

option(PEEKABOO_SANITIZE "Build natively with -fsanitize=address,undefined and _GLIBCXX_ASSERTIONS" OFF)
if(NOT PEEKABOO_SANITIZE)
    return()
endif()
if(PEEKABOO_WINDOWS)
    message(FATAL_ERROR "PEEKABOO_SANITIZE is for the native build only")
endif()

add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_compile_definitions(_GLIBCXX_ASSERTIONS)
add_link_options(-fsanitize=address,undefined)

# What every test run by ctest gets. Allocation stacks are unwound the slow
# way: system libraries have no frame pointers, and only a whole stack lets
# a suppression name the one place it is meant for.
set(PEEKABOO_SANITIZER_SUPPRESSIONS "${PROJECT_SOURCE_DIR}/tests/unit/leak-suppressions.txt")
set(environment "${CMAKE_BINARY_DIR}/sanitizer-environment.cmake")
file(WRITE "${environment}"
    "set(ENV{ASAN_OPTIONS} \"fast_unwind_on_malloc=0:detect_stack_use_after_return=1\")\n"
    "set(ENV{LSAN_OPTIONS} \"suppressions=${PEEKABOO_SANITIZER_SUPPRESSIONS}:print_suppressions=0\")\n"
    "set(ENV{UBSAN_OPTIONS} \"print_stacktrace=1\")\n")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY TEST_INCLUDE_FILES "${environment}")
