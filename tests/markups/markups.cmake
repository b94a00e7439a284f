qv_add_gtest(test_markups_family GUI SOURCES markups/markups_test.cpp LINKS qv_markups TIMEOUT 120)
