qv_add_gtest(test_gui_slicedockvalues SOURCES gui/slicedockvalues_test.cpp LINKS qv_gui)
qv_add_gtest(test_gui_slicedock GUI SOURCES gui/slicedock_test.cpp LINKS qv_gui Qt5::Test TIMEOUT 180)
# The form test reads the dock's form through its generated header.
set_property(TARGET test_gui_slicedock APPEND PROPERTY AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/gui/slice)
