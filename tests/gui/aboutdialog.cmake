qv_add_gtest(test_gui_aboutdialog GUI SOURCES gui/aboutdialog_test.cpp LINKS qv_gui)
