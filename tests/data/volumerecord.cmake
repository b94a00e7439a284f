qv_add_gtest(test_data_volumerecord SOURCES data/volumerecord_test.cpp LINKS qv_data)
