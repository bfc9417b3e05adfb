# The remaining records of the layout and trains files (terrain, plan edits,
# cable cars, layers, construction) and the small computations beside them:
# run profiles and stretches, water reaches, plan import arguments and open
# plan ends, magnet pole letters, and the checks of sizes read from files.
target_sources(cv-layout PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/grade.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/water.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/plan_import.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/magnet_letters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/size_checks.cpp
)

cv_add_test(cv-layout-file2-tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/file2_terrain_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/file2_records_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/file2_roundtrip_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/file2_compute_test.cpp
  LIBS cv-layout)

cv_add_bench(cv-layout-terrain-file-bench SOURCES ${CMAKE_SOURCE_DIR}/bench/terrain_file_bench.cpp LIBS cv-layout)
