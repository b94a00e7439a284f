qv_add_gtest(test_gui_exportcommands GUI SOURCES gui/exportcommands_test.cpp
  LINKS qv_gui qv::itk qv::opencv_codecs qv::misc TIMEOUT 240)
