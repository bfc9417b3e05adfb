# Takes away what `cmake --install` put in place, as the build folder's
# install_manifest.txt lists it (the last install from that folder):
#
#   cmake --build <build> --target uninstall
#   cmake -DMANIFEST=<build>/install_manifest.txt -P uninstall.cmake
#
# Every listed file is removed, then the desktop's caches that the install
# refreshed (file types, the menu's types, the icons) are refreshed again
# without Corvane's entries, or removed where nothing else is left to cache,
# and last the folders left empty, up to the prefix that holds them all. A
# prefix shared with other programs (~/.local, /usr/local) keeps their files
# and caches.

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "no install manifest at '${MANIFEST}': nothing was installed from this build folder")
endif()
file(STRINGS "${MANIFEST}" installed)
if(NOT installed)
  message(FATAL_ERROR "${MANIFEST} lists no files")
endif()

# Whether `path` lies below the folder `dir`.
function(is_below path dir out)
  string(FIND "${path}" "${dir}/" at)
  if(at EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The prefix: the deepest folder that holds every installed file. It is
# never removed, nor anything above it.
list(GET installed 0 prefix)
cmake_path(GET prefix PARENT_PATH prefix)
foreach(f ${installed})
  is_below("${f}" "${prefix}" below)
  while(NOT below AND NOT prefix STREQUAL "/")
    cmake_path(GET prefix PARENT_PATH prefix)
    is_below("${f}" "${prefix}" below)
  endwhile()
endforeach()

set(removed 0)
set(folders "")
set(mime_dirs "")
set(desktop_dirs "")
set(icon_themes "")
foreach(f ${installed})
  if(EXISTS "${f}" OR IS_SYMLINK "${f}")
    file(REMOVE "${f}")
    math(EXPR removed "${removed} + 1")
  endif()
  cmake_path(GET f PARENT_PATH dir)
  list(APPEND folders "${dir}")
  if(f MATCHES "^(.*/mime)/packages/[^/]+\\.xml$")
    list(APPEND mime_dirs "${CMAKE_MATCH_1}")
  elseif(f MATCHES "^(.*/applications)/[^/]+\\.desktop$")
    list(APPEND desktop_dirs "${CMAKE_MATCH_1}")
  elseif(f MATCHES "^(.*/icons/[^/]+)/")
    list(APPEND icon_themes "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES mime_dirs)
list(REMOVE_DUPLICATES desktop_dirs)
list(REMOVE_DUPLICATES icon_themes)

# Whether `dir` holds files other than those named in `except` (names), at
# any depth.
function(holds_other_files dir except out)
  file(GLOB_RECURSE left "${dir}/*")
  foreach(f ${left})
    cmake_path(GET f FILENAME name)
    if(NOT name IN_LIST except)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# The file types: the database is made from packages/ alone, so with no
# package left all of it goes.
find_program(update_mime update-mime-database)
foreach(dir ${mime_dirs})
  holds_other_files("${dir}/packages" "" others)
  if(others AND update_mime)
    execute_process(COMMAND ${update_mime} "${dir}")
  elseif(others)
    message(WARNING "update-mime-database is missing: ${dir} still names Corvane's file types")
  else()
    file(REMOVE_RECURSE "${dir}")
    cmake_path(GET dir PARENT_PATH parent)
    list(APPEND folders "${parent}")
  endif()
endforeach()
find_program(update_desktop update-desktop-database)
foreach(dir ${desktop_dirs})
  holds_other_files("${dir}" "mimeinfo.cache" others)
  if(others AND update_desktop)
    execute_process(COMMAND ${update_desktop} -q "${dir}")
  elseif(others)
    message(WARNING "update-desktop-database is missing: ${dir}/mimeinfo.cache still names Corvane's entry")
  else()
    file(REMOVE "${dir}/mimeinfo.cache")
  endif()
endforeach()
find_program(update_icons gtk-update-icon-cache)
foreach(dir ${icon_themes})
  holds_other_files("${dir}" "icon-theme.cache" others)
  if(others AND update_icons)
    execute_process(COMMAND ${update_icons} -q -t -f "${dir}")
  elseif(NOT others)
    file(REMOVE "${dir}/icon-theme.cache")
  endif()
endforeach()

# The folders left empty, each with the parents it leaves empty, below the
# prefix.
list(REMOVE_DUPLICATES folders)
set(gone 0)
foreach(dir ${folders})
  is_below("${dir}" "${prefix}" below)
  while(below AND IS_DIRECTORY "${dir}")
    file(GLOB inside LIST_DIRECTORIES true "${dir}/*")
    if(inside)
      break()
    endif()
    file(REMOVE_RECURSE "${dir}") # empty: only the folder itself goes
    math(EXPR gone "${gone} + 1")
    cmake_path(GET dir PARENT_PATH dir)
    is_below("${dir}" "${prefix}" below)
  endwhile()
endforeach()
message(STATUS "Uninstalled from ${prefix}: ${removed} files and ${gone} empty folders removed")
