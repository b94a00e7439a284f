qv_add_gtest(test_data_surface SOURCES data/zelsurface_test.cpp LINKS qv_fileservice qv_data)
qv_add_gtest(test_data_surface_render GUI SOURCES data/zelsurface_render_test.cpp LINKS qv_fileservice qv_data)
