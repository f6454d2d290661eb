# `kvo-bench grid-ops`: the grid's table tools at scale (clipboard export, named paste, the search walk, the
# calculations, fill-down, delete-all).
target_sources(kvo-bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/bench_grid_ops.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/bench_grid_dialogs.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/bench_grid_dialogs.h)
target_compile_definitions(kvo-bench PRIVATE KVO_BENCH_GRID_OPS)
target_link_libraries(kvo-bench PRIVATE kvo_grid)
