qv_add_gtest(test_gui_layoutmanager GUI SOURCES gui/layoutmanager_test.cpp LINKS qv_gui TIMEOUT 120)
