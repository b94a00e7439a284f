qv_add_gtest(test_data_rescale SOURCES data/rescale_test.cpp LINKS qv_data)
