# The update service against a local HTTPS server on 127.0.0.1 (tests/support/httpsserver.*),
# with certificates made once per build by make-test-certs.sh.
add_test(NAME update_test_certificates
  COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/make-test-certs.sh ${PROJECT_BINARY_DIR}/test-certs)
set_tests_properties(update_test_certificates PROPERTIES FIXTURES_SETUP update_certs TIMEOUT 60)
set(update_env ENV "QV_TEST_CERTS=${PROJECT_BINARY_DIR}/test-certs")

qv_add_gtest(test_update_xmlsettings SOURCES update/xmlsettings_test.cpp LINKS qv_update)
qv_add_gtest(test_update_downloader GUI SOURCES update/downloader_test.cpp LINKS qv_update qv_test_https
  FIXTURES update_certs ${update_env} TIMEOUT 120)
qv_add_gtest(test_update_panel GUI SOURCES update/panel_test.cpp LINKS qv_update qv_test_https Qt5::Test
  FIXTURES update_certs ${update_env} TIMEOUT 120)
qv_add_gtest(test_update_check GUI SOURCES update/check_test.cpp LINKS qv_update qv_test_https Qt5::Test
  FIXTURES update_certs ${update_env} TIMEOUT 120)
qv_add_gtest(test_update_releasenotes GUI SOURCES update/releasenotes_test.cpp LINKS qv_update qv_fileservice
  qv_test_https FIXTURES update_certs ${update_env} TIMEOUT 240)
# The pages are parsed in the file service's workers too, as the program parses them.
add_dependencies(test_update_releasenotes qv-file-service)
