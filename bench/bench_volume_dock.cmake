qv_add_bench(bench_volume_dock SOURCES bench_volume_dock.cpp LINKS qv_app qv_gui)
