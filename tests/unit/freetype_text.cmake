# Included from the unit-test folder's CMakeLists.txt; needs GTest and the
# platform_text_freetype library.
find_package(GTest REQUIRED)
include(GoogleTest)

add_executable(freetype_text_tests "${CMAKE_CURRENT_LIST_DIR}/freetype_text_test.cpp")
target_link_libraries(freetype_text_tests PRIVATE platform_text_freetype GTest::gtest_main)
gtest_discover_tests(freetype_text_tests)
