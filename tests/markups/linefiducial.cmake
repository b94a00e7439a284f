qv_add_gtest(test_markups_linefiducial GUI SOURCES markups/linefiducial_test.cpp LINKS qv_markups TIMEOUT 120)
