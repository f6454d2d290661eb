# The tree road's tools: `kvo-bench tree` times the pipeline from a document's bytes to a shown tree;
# kvo-tree-dump prints the tree the program would build from a file.
if(TARGET kvo_app_retrieval)
  target_sources(kvo-bench PRIVATE ${PROJECT_SOURCE_DIR}/bench/bench_tree.cpp
                                   ${PROJECT_SOURCE_DIR}/bench/tree_pipeline.h)
  target_compile_definitions(kvo-bench PRIVATE KVO_BENCH_TREE)
  target_link_libraries(kvo-bench PRIVATE kvo_app_retrieval)

  add_executable(kvo-tree-dump ${PROJECT_SOURCE_DIR}/bench/kvo_tree_dump.cpp ${PROJECT_SOURCE_DIR}/bench/tree_pipeline.h)
  kvo_target_defaults(kvo-tree-dump)
  target_link_libraries(kvo-tree-dump PRIVATE kvo_app_retrieval)
endif()

if(TARGET kvo-tree-dump AND KVO_BUILD_TESTS)
  add_test(NAME kvo_tree_dump_check
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tree_dump_check.sh $<TARGET_FILE:kvo-tree-dump>)
endif()
