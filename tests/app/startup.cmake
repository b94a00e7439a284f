qv_add_gtest(test_app_startup GUI SOURCES app/startup_test.cpp LINKS qv_app
  ENV LANG=C.UTF-8 LC_NUMERIC=C.UTF-8)
qv_add_gtest(test_app_messagehandler SOURCES app/messagehandler_test.cpp LINKS qv_app)
qv_add_gtest(test_app_splash GUI SOURCES app/splash_test.cpp LINKS qv_app TIMEOUT 60)
qv_add_gtest(test_app_mainwindow GUI SOURCES app/mainwindow_test.cpp LINKS qv_app TIMEOUT 90)
