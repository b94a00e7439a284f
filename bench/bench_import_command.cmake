qv_add_bench(bench_import_command SOURCES bench_import_command.cpp LINKS qv_app Qt5::Test)
