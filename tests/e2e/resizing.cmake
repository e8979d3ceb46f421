# End-to-end tests of resizing the real program by its edge and corner grips
# under Wine on the harness's private Xvfb. Included from the tests folder's
# CMakeLists.txt, after the harness.
add_executable(e2e_resizing_tests
    ${CMAKE_CURRENT_LIST_DIR}/resizing/peekaboo_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resizing/resizing_test.cpp
    # Only the decoder of the artwork files, not the whole framework.
    ${PROJECT_SOURCE_DIR}/forms/bitmap_file.cpp
)
# Sources include "forms/..." and their neighbours in resizing/.
target_include_directories(e2e_resizing_tests PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR}/resizing)
target_link_libraries(e2e_resizing_tests PRIVATE e2e_harness_main)
# An empty programs folder (no cross build) makes every test fail saying so.
target_compile_definitions(e2e_resizing_tests PRIVATE
    PEEKABOO_WINDOWS_PROGRAMS="${PEEKABOO_WINDOWS_PROGRAMS}"
    PEEKABOO_ART_DIR="${PEEKABOO_ART_DIR}")
if(TARGET peekaboo_windows)
    add_dependencies(e2e_resizing_tests peekaboo_windows)
endif()
add_dependencies(e2e_resizing_tests peekaboo_art)
add_test(NAME e2e_resizing_tests COMMAND e2e_resizing_tests)
set_tests_properties(e2e_resizing_tests PROPERTIES TIMEOUT 900)
