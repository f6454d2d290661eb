# `kvo-bench dataset`: the in-memory dataset at scale (fill, index, find, walk, aggregates, memory).
target_sources(kvo-bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/bench_dataset.cpp)
target_compile_definitions(kvo-bench PRIVATE KVO_BENCH_DATASET)
target_link_libraries(kvo-bench PRIVATE kvo_platform_data)
