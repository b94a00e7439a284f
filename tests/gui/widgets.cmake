qv_add_gtest(test_gui_widgets GUI SOURCES gui/widgets_test.cpp LINKS qv_gui TIMEOUT 60)
qv_add_gtest(test_gui_dockregistry GUI SOURCES gui/dockregistry_test.cpp LINKS qv_gui TIMEOUT 60)
