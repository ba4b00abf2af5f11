# Text files, the roster, the news and mail files, and zelkon's player deletion.
add_executable(text_file_test unit/text_file_test.cpp)
target_link_libraries(text_file_test PRIVATE zelkcommon GTest::gtest_main)
gtest_discover_tests(text_file_test)

add_executable(roster_test unit/roster_test.cpp unit/headed_text_file_test.cpp
  unit/roster_parse_test.cpp)
target_link_libraries(roster_test PRIVATE zelkcommon GTest::gtest_main)
gtest_discover_tests(roster_test)

add_executable(player_deletion_e2e_test e2e/player_deletion_test.cpp)
target_link_libraries(player_deletion_e2e_test PRIVATE zelkcommon zelk_e2e_harness GTest::gtest_main)
gtest_discover_tests(player_deletion_e2e_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)

add_executable(file_lock_test unit/file_lock_test.cpp)
target_link_libraries(file_lock_test PRIVATE zelkcommon GTest::gtest_main)
gtest_discover_tests(file_lock_test)

add_executable(live_roster_e2e_test e2e/live_roster_test.cpp)
target_link_libraries(live_roster_e2e_test PRIVATE zelk_e2e_harness GTest::gtest_main)
gtest_discover_tests(live_roster_e2e_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)

add_executable(safe_writes_e2e_test e2e/safe_writes_test.cpp)
target_link_libraries(safe_writes_e2e_test PRIVATE zelk_e2e_harness GTest::gtest_main)
gtest_discover_tests(safe_writes_e2e_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 180)
