# `kvo-bench grid-dialogs`: the search walk and the calculations pass over a large live grid.
target_sources(kvo-bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/bench_grid_dialogs.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/bench_grid_dialogs.h)
target_compile_definitions(kvo-bench PRIVATE KVO_BENCH_GRID_DIALOGS)
target_link_libraries(kvo-bench PRIVATE kvo_grid_dialogs)
