# The command line of both programs: how a refused argument is shown (unit), and --help,
# --version and refused arguments run through both programs (end to end).
add_executable(command_line_unit_test unit/command_line_test.cpp)
target_link_libraries(command_line_unit_test PRIVATE zelkcommon GTest::gtest_main)
gtest_discover_tests(command_line_unit_test DISCOVERY_TIMEOUT 30)

add_executable(command_line_e2e_test e2e/command_line_test.cpp)
target_link_libraries(command_line_e2e_test PRIVATE zelk_e2e_harness GTest::gtest_main)
target_compile_definitions(command_line_e2e_test PRIVATE ZELK_VERSION="${PROJECT_VERSION}")
gtest_discover_tests(command_line_e2e_test DISCOVERY_TIMEOUT 30)
