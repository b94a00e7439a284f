qv_add_gtest(test_views_sliceviewsmanager GUI SOURCES views/zelsliceviewsmanager_test.cpp LINKS qv_views TIMEOUT 120)
