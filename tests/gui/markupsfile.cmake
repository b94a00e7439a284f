qv_add_gtest(test_gui_markupsfile GUI SOURCES gui/markupsfile_test.cpp LINKS qv_gui TIMEOUT 600)
