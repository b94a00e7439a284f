qv_add_gtest(test_gui_transformdialog GUI SOURCES gui/transformdialog_test.cpp LINKS qv_gui TIMEOUT 120)
