qv_add_gtest(test_gui_markupdocks GUI SOURCES gui/markupdocks_test.cpp LINKS qv_gui TIMEOUT 120)
