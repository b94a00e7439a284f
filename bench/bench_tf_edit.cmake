qv_add_bench(bench_tf_edit SOURCES bench_tf_edit.cpp LINKS qv_app qv_gui qv_views)
