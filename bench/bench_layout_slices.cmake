qv_add_bench(bench_layout_slices SOURCES bench_layout_slices.cpp LINKS qv_app qv_gui)
