qv_add_gtest(test_data_seriesimport SOURCES data/seriesimport_test.cpp LINKS qv_data TIMEOUT 180)
qv_add_gtest(test_data_sliceexport SOURCES data/sliceexport_test.cpp LINKS qv_data TIMEOUT 180)
qv_add_gtest(test_data_seriesparallel SOURCES data/seriesparallel_test.cpp LINKS qv_data TIMEOUT 180)
