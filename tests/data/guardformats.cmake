qv_add_gtest(test_data_guardformats SOURCES data/guardformatstable_test.cpp LINKS qv_data qv_fileservice TIMEOUT 120)
add_dependencies(test_data_guardformats qv-file-service)
