# The local HTTPS server of tests/support is compiled in; certificates come from its script.
qv_add_bench(bench_download SOURCES bench_download.cpp ${PROJECT_SOURCE_DIR}/tests/support/httpsserver.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/httpsserver.h LINKS qv_update)
target_include_directories(bench_download PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_compile_definitions(bench_download PRIVATE QV_HTTPS_SUPPORT_DIR="${PROJECT_SOURCE_DIR}/tests/support")
