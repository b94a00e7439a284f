qv_add_gtest(test_gui_tfeditor GUI SOURCES gui/tfeditor_test.cpp LINKS qv_gui TIMEOUT 60)
qv_add_gtest(test_gui_lutdialog GUI SOURCES gui/lutdialog_test.cpp LINKS qv_gui TIMEOUT 60)
