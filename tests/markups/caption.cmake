qv_add_gtest(test_markups_caption GUI SOURCES markups/caption_test.cpp LINKS qv_markups TIMEOUT 120)
qv_add_gtest(test_markups_captionfont SOURCES markups/captionfont_test.cpp LINKS qv_markups TIMEOUT 60)
