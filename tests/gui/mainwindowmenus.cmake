# Alone: its shortcut tests need the window to stay active, and a window shown
# by a test running beside it takes the keyboard focus.
qv_add_gtest(test_gui_mainwindowmenus GUI SERIAL SOURCES gui/mainwindowmenus_test.cpp LINKS qv_gui TIMEOUT 60)
