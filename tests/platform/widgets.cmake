qv_add_gtest(test_platform_widgets GUI
  SOURCES platform/rangewidget_test.cpp platform/axeswidget_test.cpp
  LINKS qv_platform Qt5::Test)
# Hover and menu tests move and grab the shared X pointer: one at a time.
qv_add_gtest(test_platform_popup GUI SERIAL SOURCES platform/popupwidget_test.cpp LINKS qv_platform Qt5::Test)
