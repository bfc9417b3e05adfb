# The installed desktop entry for prefixes of every kind: its Exec and
# TryExec as the Desktop Entry Specification wants them, and the whole entry
# passed by desktop-file-validate where the machine has it.
#
#   cmake -DSOURCE=<tree> -DWORK=<folder> -P desktop_entry_test.cmake
include(${SOURCE}/cmake/desktop_entry.cmake)
find_program(validate desktop-file-validate)

set(failures 0)
# Each case: the program's path, then the Exec and TryExec lines wanted.
function(expect program exec try_exec)
  set(out "${WORK}/corvane.desktop")
  cv_write_desktop_entry("${SOURCE}/cv-gui/data/desktop/corvane.desktop" "${out}" "${program}")
  file(READ "${out}" text)
  foreach(line "${exec}" "${try_exec}")
    string(FIND "${text}" "\n${line}\n" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${program}: no line ${line} in\n${text}")
    endif()
  endforeach()
  if(validate)
    execute_process(COMMAND ${validate} "${out}" RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${program}: desktop-file-validate: ${said}")
    endif()
  endif()
endfunction()

expect("/usr/local/bin/cv-gui" "Exec=/usr/local/bin/cv-gui %f" "TryExec=/usr/local/bin/cv-gui")
expect("/home/ann/.local/bin/cv-gui" "Exec=/home/ann/.local/bin/cv-gui %f" "TryExec=/home/ann/.local/bin/cv-gui")
# Reserved characters quote the argument; a per cent sign is doubled.
expect("/opt/my plans 100%/bin/cv-gui" [[Exec="/opt/my plans 100%%/bin/cv-gui" %f]]
       "TryExec=/opt/my plans 100%/bin/cv-gui")
# Inside the quotes ", `, $ and \ take a backslash; the string's own escape
# then doubles every backslash.
expect([[/opt/a"b$c`d\e/cv-gui]] [[Exec="/opt/a\\"b\\$c\\`d\\\\e/cv-gui" %f]] [[TryExec=/opt/a"b$c`d\\e/cv-gui]])

