qv_add_gtest(test_gui_memoryindicator GUI SOURCES gui/memoryindicator_test.cpp LINKS qv_gui)
