qv_add_gtest(test_app_startup GUI SOURCES app/startup_test.cpp LINKS qv_app)
