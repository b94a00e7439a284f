qv_add_gtest(test_platform_memory SOURCES platform/memory_test.cpp LINKS qv_platform)
