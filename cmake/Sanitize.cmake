# PEEKABOO_SANITIZE: the native build with the address and undefined-
# behaviour sanitizers and the standard library's own checks, in a build
# tree of its own, as scripts/test.sh builds and runs it:
#   cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEEKABOO_SANITIZE=ON -DPEEKABOO_BUILD_WINDOWS=OFF
#   cmake --build build-sanitize -j && (cd build-sanitize && ctest -j8 -E 'windows|_fuzz_smoke$')
# Every report ends the test that caused it; a program run by hand is
# checked the same way.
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

# The sanitizers' options and leak suppressions are compiled into every
# executable of the tree (sanitizer_defaults.cpp), so that a program run by
# hand, with nothing in its environment, is checked as ctest's tests are.
# Its functions are only ever asked for by the sanitizers' runtime, so no
# static library would be searched for them: the object goes into each
# executable itself, once all of them are defined.
add_library(sanitizer_defaults OBJECT "${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults.cpp")

function(peekaboo_add_sanitizer_defaults directory)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_sources(${target} PRIVATE $<TARGET_OBJECTS:sanitizer_defaults>)
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        peekaboo_add_sanitizer_defaults("${subdirectory}")
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL peekaboo_add_sanitizer_defaults "${PROJECT_SOURCE_DIR}")
