# Cell file and zelkon's cell editor.
add_executable(cell_file_test unit/cell_file_test.cpp)
target_link_libraries(cell_file_test PRIVATE zelkcommon GTest::gtest_main)
gtest_discover_tests(cell_file_test)

add_executable(cell_editor_e2e_test e2e/cell_editor_test.cpp)
target_link_libraries(cell_editor_e2e_test PRIVATE zelkcommon zelk_e2e_harness GTest::gtest_main)
gtest_discover_tests(cell_editor_e2e_test DISCOVERY_TIMEOUT 30)

# The cell file while the game and the other program write it: merged field writes, locks.
add_executable(live_cells_e2e_test e2e/live_cells_test.cpp)
target_link_libraries(live_cells_e2e_test PRIVATE zelkcommon zelk_e2e_harness GTest::gtest_main)
gtest_discover_tests(live_cells_e2e_test DISCOVERY_TIMEOUT 30)
