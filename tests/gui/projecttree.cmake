qv_add_gtest(test_gui_projecttree GUI SOURCES gui/projecttree_test.cpp LINKS qv_gui TIMEOUT 120)
qv_add_gtest(test_gui_propertiestable GUI SOURCES gui/propertiestable_test.cpp LINKS qv_gui TIMEOUT 60)
