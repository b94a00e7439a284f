qv_add_gtest(test_data_decorations SOURCES data/zeldecorations_test.cpp LINKS qv_data)
