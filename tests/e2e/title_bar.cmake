# End-to-end tests of the real program's title bar under Wine on the
# harness's private Xvfb: moving the window, the close button's looks,
# closing, and the close button's bitmap handles. Included from the tests
# folder's CMakeLists.txt, after the harness.
add_executable(e2e_title_bar_tests
    ${CMAKE_CURRENT_LIST_DIR}/title_bar/title_bar_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/title_bar/moving_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/title_bar/close_button_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/title_bar/bitmap_census_test.cpp
    # Only the decoder of the artwork files, not the whole framework.
    ${PROJECT_SOURCE_DIR}/forms/bitmap_file.cpp
)
# Sources include "title_bar/..." and "forms/...".
target_include_directories(e2e_title_bar_tests PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(e2e_title_bar_tests PRIVATE e2e_harness_main)
# An empty programs folder (no cross build) makes every test fail saying so.
target_compile_definitions(e2e_title_bar_tests PRIVATE
    PEEKABOO_WINDOWS_PROGRAMS="${PEEKABOO_WINDOWS_PROGRAMS}"
    PEEKABOO_ART_DIR="${PEEKABOO_ART_DIR}")
if(TARGET peekaboo_windows)
    add_dependencies(e2e_title_bar_tests peekaboo_windows)
endif()
add_dependencies(e2e_title_bar_tests peekaboo_art)
add_test(NAME e2e_title_bar_tests COMMAND e2e_title_bar_tests)
set_tests_properties(e2e_title_bar_tests PROPERTIES TIMEOUT 600)
