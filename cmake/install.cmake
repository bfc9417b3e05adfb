# Installing Corvane: the programs, the libraries as the CMake package
# "Corvane", and the documents.
#
#   cv_export_library(<target>)  a library other projects may link: the alias
#                                Corvane::<target>, its headers and archive
#                                installed, and its target in the package.
#   cv_install_program(<target>) a program installed in bin/.
#   cv_install_package()         the package's files, the documents and the
#                                uninstall target; called once, after every
#                                folder was added.
#
# Everything the programs read at run time (catalogues, kits, models, fonts,
# message catalogues) is compiled in, so an installed program needs nothing
# beside itself but the helper programs installed with it in bin/.

include(CMakePackageConfigHelpers)

set(CV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Corvane)
set(CV_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/corvane)
# The documents' folder seen from the programs' folder ("../share/doc/corvane").
file(RELATIVE_PATH CV_DOC_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/corvane)

function(cv_export_library name)
  add_library(Corvane::${name} ALIAS ${name})
  # The build tree's include folders are the source folders; an installed
  # library's are the prefix's include/.
  get_target_property(dirs ${name} INTERFACE_INCLUDE_DIRECTORIES)
  set(wrapped "")
  foreach(dir ${dirs})
    list(APPEND wrapped "$<BUILD_INTERFACE:${dir}>")
    if(IS_DIRECTORY ${dir})
      install(DIRECTORY ${dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
    endif()
  endforeach()
  list(APPEND wrapped "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${wrapped}" EXPORT_NAME ${name})
  install(TARGETS ${name} EXPORT CorvaneTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()

function(cv_install_program name)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

function(cv_install_package)
  install(EXPORT CorvaneTargets NAMESPACE Corvane:: FILE CorvaneTargets.cmake
    DESTINATION ${CV_INSTALL_CMAKEDIR})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/CorvaneConfig.cmake.in
    ${PROJECT_BINARY_DIR}/CorvaneConfig.cmake INSTALL_DESTINATION ${CV_INSTALL_CMAKEDIR})
  # 0.x: a new minor version may change the libraries' interfaces.
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/CorvaneConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/CorvaneConfig.cmake ${PROJECT_BINARY_DIR}/CorvaneConfigVersion.cmake
    DESTINATION ${CV_INSTALL_CMAKEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CV_INSTALL_DOCDIR})
  # `cmake --build <build> --target uninstall` takes the last install from
  # this build folder away again. A parent project that adds this tree
  # installs it with its own files and keeps the name for itself.
  if(PROJECT_IS_TOP_LEVEL AND NOT TARGET uninstall)
    add_custom_target(uninstall
      COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
              -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
      VERBATIM)
  endif()
endfunction()
