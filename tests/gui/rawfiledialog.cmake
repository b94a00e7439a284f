qv_add_gtest(test_gui_rawfiledialog GUI SOURCES gui/rawfiledialog_test.cpp LINKS qv_gui TIMEOUT 180)
