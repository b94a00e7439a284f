qv_add_gtest(test_gui_mainwindowslices GUI SOURCES gui/mainwindowslices_test.cpp LINKS qv_gui Qt5::Test TIMEOUT 120)
