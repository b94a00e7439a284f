# Through the real service: its test build for the roads that misbehave, the
# shipped one to show it has none.
qv_add_gtest(test_fileservice_containment SOURCES fileservice/containment_test.cpp LINKS qv_fileservice qv_update TIMEOUT 120)
add_dependencies(test_fileservice_containment qv-file-service qv-file-service-test)
target_compile_definitions(test_fileservice_containment PRIVATE
  QV_FS_TEST_SERVICE="$<TARGET_FILE:qv-file-service-test>" QV_FS_SERVICE="$<TARGET_FILE:qv-file-service>")

qv_add_gtest(test_fileservice_commands GUI SOURCES fileservice/commands_test.cpp LINKS qv_gui TIMEOUT 180)
add_dependencies(test_fileservice_commands qv-file-service-test)
target_compile_definitions(test_fileservice_commands PRIVATE QV_FS_TEST_SERVICE="$<TARGET_FILE:qv-file-service-test>")

# The fuzz corpora through the shipped service.
qv_add_gtest(test_fileservice_replay SOURCES fileservice/servicereplay_test.cpp LINKS qv_fileservice qv_fuzz_support
             TIMEOUT 300)
add_dependencies(test_fileservice_replay qv-file-service)
