# The end-to-end harness library and its self-test. Included from the tests
# folder's CMakeLists.txt.
if(NOT TARGET e2e_harness)
    add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/harness ${CMAKE_CURRENT_BINARY_DIR}/e2e_harness)
endif()

find_package(X11 REQUIRED)
add_executable(e2e_harness_selftest ${CMAKE_CURRENT_LIST_DIR}/harness_selftest.cpp)
target_link_libraries(e2e_harness_selftest PRIVATE e2e_harness_main X11::Xfixes)
add_test(NAME e2e_harness_selftest COMMAND e2e_harness_selftest)
set_tests_properties(e2e_harness_selftest PROPERTIES TIMEOUT 120)
