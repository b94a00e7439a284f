qv_add_gtest(test_markups_polyline GUI SOURCES markups/polyline_test.cpp LINKS qv_markups TIMEOUT 120)
