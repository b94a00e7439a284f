qv_add_gtest(test_views_renderingwindow GUI SOURCES views/zelrenderingwindow_test.cpp LINKS qv_views)
qv_add_gtest(test_views_slicewindow GUI SOURCES views/zelslicewindow_test.cpp LINKS qv_views)
qv_add_gtest(test_views_3dviews GUI SOURCES views/zel3dviews_test.cpp LINKS qv_views)
qv_add_gtest(test_views_pixels GUI SOURCES views/zelviewpixels_test.cpp LINKS qv_views TIMEOUT 240)
