qv_add_gtest(test_platform_renderview GUI SOURCES platform/renderview_test.cpp LINKS qv_platform Qt5::Test)
