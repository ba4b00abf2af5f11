# Console layer: key decoder, line editor and glyph table (unit), and the terminal
# behaviour of prompted input and program end through zelkon (end to end).
add_executable(console_unit_test
  unit/keys_test.cpp
  unit/line_editor_test.cpp
  unit/glyphs_test.cpp)
target_link_libraries(console_unit_test PRIVATE zelkcommon GTest::gtest_main)
gtest_discover_tests(console_unit_test DISCOVERY_TIMEOUT 30)

add_executable(console_e2e_test e2e/console_test.cpp)
target_link_libraries(console_e2e_test PRIVATE zelk_e2e_harness GTest::gtest_main)
gtest_discover_tests(console_e2e_test DISCOVERY_TIMEOUT 30)
