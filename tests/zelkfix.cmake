# Tests of this area: add_executable(...) + gtest_discover_tests(...)
