# Cell file and zelkon's cell editor.
add_executable(cell_file_test unit/cell_file_test.cpp)
target_link_libraries(cell_file_test PRIVATE zelkcommon GTest::gtest_main)
gtest_discover_tests(cell_file_test)

add_executable(cell_editor_e2e_test e2e/cell_editor_test.cpp)
target_link_libraries(cell_editor_e2e_test PRIVATE zelkcommon zelk_e2e_harness GTest::gtest_main)
gtest_discover_tests(cell_editor_e2e_test DISCOVERY_TIMEOUT 30)
