qv_add_bench(bench_markups_file SOURCES bench_markups_file.cpp LINKS qv_app Qt5::Test)
