qv_add_bench(bench_slice_dock SOURCES bench_slice_dock.cpp LINKS qv_app qv_gui qv_views Qt5::Test)
