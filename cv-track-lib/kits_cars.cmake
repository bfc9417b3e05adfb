# Kits, cars and parametric parts of cv-track-lib; included by its
# CMakeLists.txt.

# The built-in car and kit files in their fixed order, and every kit model
# with the preview beside it (cv_embed_files comes from cmake/embed_files.cmake,
# included by CMakeLists.txt).
set(CV_TRACKLIB_DATA ${CMAKE_CURRENT_LIST_DIR}/data)
cv_embed_files(cv-track-lib FUNCTION builtin_car_files TYPE CarFileText
  INCLUDE cv/tracklib/cars.hpp BASE ${CV_TRACKLIB_DATA}/cars FILES quessel.json viessmann.json)
cv_embed_files(cv-track-lib FUNCTION builtin_kit_texts TYPE EmbeddedFile
  INCLUDE builtin_catalogue.hpp BASE ${CV_TRACKLIB_DATA}/kits FILES faller.json db.json maerklin.json)
file(GLOB_RECURSE cv_tracklib_models CONFIGURE_DEPENDS RELATIVE ${CV_TRACKLIB_DATA}/kits/models
  ${CV_TRACKLIB_DATA}/kits/models/*.glb)
file(GLOB_RECURSE cv_tracklib_previews CONFIGURE_DEPENDS RELATIVE ${CV_TRACKLIB_DATA}/kits/models
  ${CV_TRACKLIB_DATA}/kits/models/*.png)
list(SORT cv_tracklib_models)
list(SORT cv_tracklib_previews)
cv_embed_files(cv-track-lib FUNCTION builtin_model_files TYPE EmbeddedFile
  INCLUDE builtin_catalogue.hpp BASE ${CV_TRACKLIB_DATA}/kits/models FILES ${cv_tracklib_models})
cv_embed_files(cv-track-lib FUNCTION builtin_preview_files TYPE EmbeddedFile
  INCLUDE builtin_catalogue.hpp BASE ${CV_TRACKLIB_DATA}/kits/models FILES ${cv_tracklib_previews})

target_sources(cv-track-lib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/builtin_kits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/car_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cars.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/expression.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ir_module_type.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/kit_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/kits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/params.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/part_for_values.cpp)
target_link_libraries(cv-track-lib PUBLIC cv-layout cv-json cv-base)

cv_add_test(cv-track-lib-kits-tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/kits_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/cars_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/params_test.cpp
  LIBS cv-track-lib)

cv_add_fuzz(kit_file SOURCES ${CMAKE_SOURCE_DIR}/fuzz/kit_file_fuzz.cpp LIBS cv-track-lib)
cv_add_fuzz(template SOURCES ${CMAKE_SOURCE_DIR}/fuzz/template_fuzz.cpp LIBS cv-track-lib)
