qv_add_gtest(test_gui_controllerpanels GUI SOURCES gui/controllerpanels_test.cpp LINKS qv_gui TIMEOUT 120)
# Hover and open menus: the X server's one pointer, one case at a time.
qv_add_gtest(test_gui_controllerpanels_popup GUI SERIAL SOURCES gui/controllerpanelspopup_test.cpp LINKS qv_gui)
# The tests read the panels' forms through the same generated form headers.
set_property(TARGET test_gui_controllerpanels test_gui_controllerpanels_popup
  APPEND PROPERTY AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/gui)
