qv_add_gtest(test_data_rawvolume SOURCES data/rawvolume_test.cpp LINKS qv_data TIMEOUT 300)
