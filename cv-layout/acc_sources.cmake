# Track geometry and layout accessories: runs, bridges, catenary, NEM
# tables, turnout rails, reach, trains behaviour, car system, cable cars.
target_sources(cv-layout PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/runs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/bridges.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/nem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/catenary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/catenary_masts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/turnout_rails.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/reach.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/consist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cars.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cable_car.cpp
)

cv_add_test(cv-layout-acc-tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/acc_runs_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/acc_catenary_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/acc_turnout_rails_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/acc_reach_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/acc_trains_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/acc_cars_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/acc_cable_car_test.cpp
  LIBS cv-layout)

cv_add_bench(cv-layout-acc-bench SOURCES ${CMAKE_SOURCE_DIR}/bench/layout_acc_bench.cpp LIBS cv-layout)
