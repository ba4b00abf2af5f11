# Faults, signals and a keystroke soak, end to end through both programs.
add_executable(faults_e2e_test e2e/faults_test.cpp)
target_link_libraries(faults_e2e_test PRIVATE zelkcommon zelk_e2e_harness GTest::gtest_main)
gtest_discover_tests(faults_e2e_test DISCOVERY_TIMEOUT 30)

add_executable(signals_e2e_test e2e/signals_test.cpp)
target_link_libraries(signals_e2e_test PRIVATE zelk_e2e_harness GTest::gtest_main)
gtest_discover_tests(signals_e2e_test DISCOVERY_TIMEOUT 30)

add_executable(soak_e2e_test e2e/soak_test.cpp)
target_link_libraries(soak_e2e_test PRIVATE zelk_e2e_harness GTest::gtest_main)
gtest_discover_tests(soak_e2e_test DISCOVERY_TIMEOUT 30)
