qv_add_gtest(test_data_dicomguard SOURCES data/dicomguard_test.cpp LINKS qv_data qv_fileservice)
add_dependencies(test_data_dicomguard qv-file-service)
