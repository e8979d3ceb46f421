# End-to-end tests of the real Windows programs under Wine on the harness's
# private Xvfb. Included from the tests folder's CMakeLists.txt, after the
# harness.
add_executable(e2e_wine_tests
    ${CMAKE_CURRENT_LIST_DIR}/wine/first_showing_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wine/click_through_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wine/startup_failure_test.cpp
    # Only the decoder of the artwork files, not the whole framework.
    ${PROJECT_SOURCE_DIR}/forms/bitmap_file.cpp
)
target_include_directories(e2e_wine_tests PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR}/wine)
target_link_libraries(e2e_wine_tests PRIVATE e2e_harness_main)
# An empty programs folder (no cross build) makes every test fail saying so.
target_compile_definitions(e2e_wine_tests PRIVATE
    PEEKABOO_WINDOWS_PROGRAMS="${PEEKABOO_WINDOWS_PROGRAMS}"
    PEEKABOO_ART_DIR="${PEEKABOO_ART_DIR}")
if(TARGET peekaboo_windows)
    add_dependencies(e2e_wine_tests peekaboo_windows)
endif()
add_dependencies(e2e_wine_tests peekaboo_art)
add_test(NAME e2e_wine_tests COMMAND e2e_wine_tests)
set_tests_properties(e2e_wine_tests PROPERTIES TIMEOUT 600)
