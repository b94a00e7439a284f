qv_add_gtest(test_gui_volumedockfeatures GUI SOURCES gui/volumedockfeatures_test.cpp LINKS qv_gui TIMEOUT 180)
