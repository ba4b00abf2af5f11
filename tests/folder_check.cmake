# zelkfix --check: its findings from the files' bytes (unit) and the option run on game folders
# through pipes (end to end).
add_executable(folder_check_unit_test
  unit/folder_findings_test.cpp
  ${PROJECT_SOURCE_DIR}/zelkfix/folder_findings.cpp)
target_link_libraries(folder_check_unit_test PRIVATE zelkcommon GTest::gtest_main)
gtest_discover_tests(folder_check_unit_test DISCOVERY_TIMEOUT 30)

add_executable(folder_check_e2e_test e2e/folder_check_test.cpp)
target_link_libraries(folder_check_e2e_test PRIVATE zelk_e2e_harness GTest::gtest_main)
gtest_discover_tests(folder_check_e2e_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
