qv_add_bench(bench_markup_drag SOURCES bench_markup_drag.cpp LINKS qv_app qv_gui)
