qv_add_bench(bench_views SOURCES bench_views.cpp LINKS qv_app qv_views)
