qv_add_gtest(test_data_volumefiles SOURCES data/volumefiles_test.cpp LINKS qv_data qv_fileservice TIMEOUT 180)
add_dependencies(test_data_volumefiles qv-file-service)
qv_add_gtest(test_data_lsmfiles SOURCES data/lsmfiles_test.cpp LINKS qv_data TIMEOUT 60)
qv_add_gtest(test_data_volumeorientation SOURCES data/volumeorientation_test.cpp LINKS qv_data TIMEOUT 180)
