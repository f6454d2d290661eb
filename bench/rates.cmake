# `kvo-bench rates`: from a converted document to the shown rates window (table and chart), and a chart
# switch to another currency, beside the tree's own load and conversion of the same file.
if(TARGET kvo_app)
  target_sources(kvo-bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/bench_rates.cpp)
  target_compile_definitions(kvo-bench PRIVATE KVO_BENCH_RATES)
  target_link_libraries(kvo-bench PRIVATE kvo_app)
endif()
