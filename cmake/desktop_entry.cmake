# The editor's desktop entry as installed: the entry of the source tree with
# its Exec and TryExec naming the installed program by its full path, so
# that a prefix whose bin/ is not on PATH still gives an entry the desktop
# shows and starts. The prefix is known only when installing, so the
# install script calls this.
#
#   cv_write_desktop_entry(<entry in> <entry out> <program path>)

# Exec's quoting (Desktop Entry Specification, "The Exec key"): an argument
# with a reserved character is quoted, and inside the quotes ", `, $ and \
# take a backslash; "%" is written "%%". The value is a string besides, so
# every backslash is doubled once more.
function(cv_desktop_exec_argument path out)
  string(REPLACE "%" "%%" arg "${path}")
  if(arg MATCHES "[] \t\"'\\\\><~|&;$*?#()`]")
    string(REPLACE [[\]] [[\\]] arg "${arg}")
    string(REPLACE [["]] [[\"]] arg "${arg}")
    string(REPLACE [[`]] [[\`]] arg "${arg}")
    string(REPLACE [[$]] [[\$]] arg "${arg}")
    set(arg "\"${arg}\"")
  endif()
  string(REPLACE [[\]] [[\\]] arg "${arg}")
  set(${out} "${arg}" PARENT_SCOPE)
endfunction()

function(cv_write_desktop_entry in out program)
  if(NOT IS_ABSOLUTE "${program}")
    message(FATAL_ERROR "the desktop entry needs the program's full path, not ${program}")
  endif()
  if(program MATCHES "[\n\r]")
    message(FATAL_ERROR "a desktop entry cannot name a program whose path holds a line break: ${program}")
  endif()
  cv_desktop_exec_argument("${program}" exec)
  string(REPLACE [[\]] [[\\]] try_exec "${program}")
  file(READ "${in}" text)
  string(REPLACE "\nExec=cv-gui " "\nExec=${exec} " text "${text}")
  string(REPLACE "\nTryExec=cv-gui\n" "\nTryExec=${try_exec}\n" text "${text}")
  if(NOT text MATCHES "\nExec=[/\"]" OR NOT text MATCHES "\nTryExec=/")
    message(FATAL_ERROR "${in} has no lines \"Exec=cv-gui ...\" and \"TryExec=cv-gui\" to fill in")
  endif()
  file(WRITE "${out}" "${text}")
endfunction()
