# Value conversions and the conversion of answer lines into items.
add_executable(conversions_test unit/conversions_test.cpp)
target_link_libraries(conversions_test PRIVATE zelkcommon GTest::gtest_main)
gtest_discover_tests(conversions_test)

add_executable(answer_items_test unit/answer_items_test.cpp)
target_link_libraries(answer_items_test PRIVATE zelkcommon GTest::gtest_main)
gtest_discover_tests(answer_items_test)
