qv_add_bench(bench_surface SOURCES bench_surface.cpp LINKS qv_data)
