qv_add_gtest(test_gui_themes GUI SOURCES gui/themes_test.cpp LINKS qv_gui)
