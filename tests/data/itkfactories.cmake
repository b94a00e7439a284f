qv_add_gtest(test_data_itkfactories SOURCES data/itkfactories_test.cpp LINKS qv_data)
qv_add_gtest(test_data_itkbridge SOURCES data/itkbridge_test.cpp LINKS qv_data)
qv_add_gtest(test_data_platform_memory SOURCES data/memory_test.cpp LINKS qv_platform)
