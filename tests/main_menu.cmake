# zelkon's title screen and main menu, end to end.
add_executable(main_menu_e2e_test e2e/main_menu_test.cpp)
target_link_libraries(main_menu_e2e_test PRIVATE zelk_e2e_harness GTest::gtest_main)
gtest_discover_tests(main_menu_e2e_test DISCOVERY_TIMEOUT 30)
