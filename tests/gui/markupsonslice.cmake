qv_add_gtest(test_gui_markupsonslice GUI SOURCES gui/markupsonslice_test.cpp LINKS qv_gui TIMEOUT 240)
