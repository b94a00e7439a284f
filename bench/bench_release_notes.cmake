# The local HTTPS server of tests/support is compiled in; certificates come from its script.
qv_add_bench(bench_release_notes SOURCES bench_release_notes.cpp ${PROJECT_SOURCE_DIR}/tests/support/httpsserver.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/httpsserver.h LINKS qv_update qv_fileservice)
add_dependencies(bench_release_notes qv-file-service)
target_include_directories(bench_release_notes PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_compile_definitions(bench_release_notes PRIVATE QV_HTTPS_SUPPORT_DIR="${PROJECT_SOURCE_DIR}/tests/support")
