qv_add_gtest(test_data_volume SOURCES data/zelvolume_test.cpp LINKS qv_data)
qv_add_gtest(test_data_isosurface SOURCES data/zelisosurface_test.cpp LINKS qv_data)
qv_add_gtest(test_data_boxwidget SOURCES data/zelboxwidget_test.cpp LINKS qv_data)
