# In-process: the worker's voxel source under the real readers.
qv_add_gtest(test_fileservice_memfdvoxels SOURCES fileservice/memfdvoxels_test.cpp LINKS qv_fileservice qv_data)
