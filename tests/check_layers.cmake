# Fails when a toolkit-free library file includes the window, Qt or a TForm1
# handler file: arrows point from the handlers down to the libraries only.
set(faults "")

# Adds to `faults` every include of `files` outside `allowed` and every Qt include.
function(check_includes allowed)
  foreach(path IN LISTS ARGN)
    file(STRINGS ${path} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        if(NOT CMAKE_MATCH_1 MATCHES "${allowed}")
          string(APPEND faults "${path}: ${line}\n")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<(Q[^>]*)>")
        string(APPEND faults "${path}: ${line}\n")
      endif()
    endforeach()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE library_files
  ${ROOT}/protocol/codec/*.h ${ROOT}/protocol/codec/*.cpp
  ${ROOT}/protocol/trace/*.h ${ROOT}/protocol/trace/*.cpp
  ${ROOT}/serial/device/*.h ${ROOT}/serial/device/*.cpp)
check_includes("^(protocol/codec|protocol/trace|serial/device)/" ${library_files})

# The command line's words (parsing, help, exit codes, status lines) stay
# apart from the window, so that they can be tested as plain functions; of the
# window's layer they know only the reasons its message boxes give.
file(GLOB words_files
  ${ROOT}/cli/arguments.* ${ROOT}/cli/help_texts.* ${ROOT}/cli/outcome.* ${ROOT}/cli/progress.*)
check_includes("^(cli/(arguments|help_texts|outcome|progress)|ui/widgets/box_reason)\\.h$" ${words_files})

if(faults)
  message(FATAL_ERROR "library files include from above their layer:\n${faults}")
endif()
