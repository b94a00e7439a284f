qv_add_gtest(test_gui_resampledialog GUI SOURCES gui/resampledialog_test.cpp LINKS qv_gui TIMEOUT 120)
