qv_add_gtest(test_gui_importcommands GUI SOURCES gui/importcommands_test.cpp LINKS qv_gui TIMEOUT 180)
