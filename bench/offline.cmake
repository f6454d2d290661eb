# `kvo-bench offline`: a fetch revalidated by a local server (304, the kept copy shown) beside a
# local-file fetch of the same document. The local server and the form are the test suite's own.
if(TARGET kvo_app_retrieval)
  target_sources(kvo-bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/bench_offline.cpp
                                   ${PROJECT_SOURCE_DIR}/tests/support/http_test_server.h
                                   ${PROJECT_SOURCE_DIR}/tests/support/http_test_server.cpp
                                   ${PROJECT_SOURCE_DIR}/tests/support/fake_desktop_services.cpp)
  target_include_directories(kvo-bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support
                                               ${PROJECT_SOURCE_DIR}/tests/app/retrieval)
  target_compile_definitions(kvo-bench PRIVATE KVO_BENCH_OFFLINE)
  target_link_libraries(kvo-bench PRIVATE kvo_app_retrieval Qt6::Network)
endif()
