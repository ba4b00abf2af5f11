add_library(zelk_e2e_harness STATIC e2e/harness.cpp)
target_include_directories(zelk_e2e_harness PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zelk_e2e_harness PUBLIC PkgConfig::VTERM GTest::gtest util)
target_compile_definitions(zelk_e2e_harness PRIVATE
  ZELKON_PATH="$<TARGET_FILE:zelkon>"
  ZELKFIX_PATH="$<TARGET_FILE:zelkfix>"
  SAMPLE_PATH="$<TARGET_FILE:zelk-sample>")
add_dependencies(zelk_e2e_harness zelkon zelkfix zelk-sample)

add_executable(harness_test e2e/harness_test.cpp)
target_link_libraries(harness_test PRIVATE zelk_e2e_harness GTest::gtest_main)
gtest_discover_tests(harness_test DISCOVERY_TIMEOUT 30)
