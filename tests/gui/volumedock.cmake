qv_add_gtest(test_gui_volumedock GUI SOURCES gui/volumedock_test.cpp LINKS qv_gui TIMEOUT 180)
