# Operations on the layout: flexible track, joining, sections, checks,
# snapping and the sampling asked for by the terrain model.
target_sources(cv-layout PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/issue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/flex_shape.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/flex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/join.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/snap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sampling.cpp
)

cv_add_test(cv-layout-ops-tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/check_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/flex_shape_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/flex_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/join_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sections_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/snap_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sampling_test.cpp
  LIBS cv-layout)

cv_add_bench(cv-layout-ops-bench SOURCES ${CMAKE_SOURCE_DIR}/bench/layout_ops_bench.cpp LIBS cv-layout)
