# Tests of the repair program zelkfix: end to end on the pseudo-terminal and through pipes.
add_executable(zelkfix_e2e_test e2e/zelkfix_test.cpp)
target_link_libraries(zelkfix_e2e_test PRIVATE zelk_e2e_harness zelkcommon GTest::gtest_main)
gtest_discover_tests(zelkfix_e2e_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
