qv_add_gtest(test_gui_mainwindowmenus GUI SOURCES gui/mainwindowmenus_test.cpp LINKS qv_gui TIMEOUT 60)
