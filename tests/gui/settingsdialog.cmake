qv_add_gtest(test_gui_settingsdialog GUI SOURCES gui/settingsdialog_test.cpp LINKS qv_gui)
