# `kvo-bench grid`: the data grid over a large dataset (title-click sorts with their repaint, scrolling).
target_sources(kvo-bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/bench_grid.cpp)
target_compile_definitions(kvo-bench PRIVATE KVO_BENCH_GRID)
target_link_libraries(kvo-bench PRIVATE kvo_grid)
