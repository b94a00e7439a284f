qv_add_bench(bench_surface SOURCES bench_surface.cpp LINKS qv_app qv_data Qt5::Test)
