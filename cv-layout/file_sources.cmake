# The layout and trains files: record descriptions, load pipeline, saving.
target_sources(cv-layout PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/file_codecs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/layout_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/layout_repair.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/node_blend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/trains_file.cpp
)

cv_add_test(cv-layout-file-tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/file_roundtrip_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/file_describe_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/file_read_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/file_load_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/file_write_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/node_blend_test.cpp
  LIBS cv-layout)

cv_add_fuzz(layout SOURCES ${CMAKE_SOURCE_DIR}/fuzz/layout_fuzz.cpp LIBS cv-layout)
cv_add_bench(cv-layout-file-bench SOURCES ${CMAKE_SOURCE_DIR}/bench/layout_file_bench.cpp LIBS cv-layout)
