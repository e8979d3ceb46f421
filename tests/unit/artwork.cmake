# Tests of the generated artwork and of the bitmap decoder that reads it.
# Included from tests/unit/CMakeLists.txt (native builds only).
include("${PROJECT_SOURCE_DIR}/cmake/Artwork.cmake")
if(NOT TARGET GTest::gtest_main)
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)

peekaboo_add_artwork(peekaboo_art artwork_test_art_dir)

add_executable(artwork_tests
    "${CMAKE_CURRENT_LIST_DIR}/artwork_test.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/bitmap_file_test.cpp"
    "${PROJECT_SOURCE_DIR}/forms/bitmap_file.cpp")
target_include_directories(artwork_tests PRIVATE "${PROJECT_SOURCE_DIR}")
target_compile_definitions(artwork_tests PRIVATE
    PEEKABOO_ART_DIR="${artwork_test_art_dir}"
    PEEKABOO_ARTGEN="$<TARGET_FILE:peekaboo_artgen>")
target_link_libraries(artwork_tests PRIVATE GTest::gtest_main)
add_dependencies(artwork_tests peekaboo_art)
gtest_discover_tests(artwork_tests)
