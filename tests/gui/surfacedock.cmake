qv_add_gtest(test_gui_surfacedock GUI SOURCES gui/surfacedock_test.cpp LINKS qv_gui TIMEOUT 120)
