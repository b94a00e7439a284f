qv_add_gtest(test_markups_file SOURCES markups/markupsfile_test.cpp LINKS qv_markups)
