# kvo-formaids-bench: Google Benchmark of the focus highlight's glow (rebuild and move).
find_package(benchmark REQUIRED)
add_executable(kvo-formaids-bench ${CMAKE_CURRENT_LIST_DIR}/formaids_bench.cpp)
kvo_target_defaults(kvo-formaids-bench)
target_link_libraries(kvo-formaids-bench PRIVATE kvo_formaids benchmark::benchmark Qt6::Widgets)
