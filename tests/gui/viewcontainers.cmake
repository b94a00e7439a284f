qv_add_gtest(test_gui_viewcontainers GUI SOURCES gui/viewcontainers_test.cpp LINKS qv_gui Qt5::Test)
# Moves and grabs the shared X pointer: one at a time.
qv_add_gtest(test_gui_viewcontainerpopup GUI SERIAL SOURCES gui/viewcontainerpopup_test.cpp LINKS qv_gui Qt5::Test)
