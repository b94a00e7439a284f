qv_add_gtest(test_app_mainwindowservices GUI SOURCES app/mainwindowservices_test.cpp LINKS qv_app TIMEOUT 60)
