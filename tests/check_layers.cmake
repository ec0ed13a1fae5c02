# Fails when a file of a layered library includes a header from outside its
# layer: arrows point from the handlers down to the libraries only. Each
# library's list comes from its row in cmake/layers.cmake: its own headers and
# those of the libraries it reaches through its links, spelled from the source
# tree, and Qt's only where it links Qt. Run with -DROOT=<source tree>.
cmake_minimum_required(VERSION 3.25)
include(${ROOT}/cmake/layers.cmake)
set(faults "")

# Adds to `faults` every include in `files` (relative to ROOT) of a project
# header not in `allowed` and, unless `qt`, of a Qt header. A quoted include
# must be in `allowed` as written: "text.h" or "../codec/text.h" would find a
# neighbour without a link.
function(check_includes allowed qt)
  foreach(path IN LISTS ARGN)
    file(STRINGS ${ROOT}/${path} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      set(header "")
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(header ${CMAKE_MATCH_1})
      elseif(line MATCHES "#[ \t]*include[ \t]*<(Q[^>]*)>")
        if(NOT qt)
          string(APPEND faults "${path}: ${line}\n")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        # <text/text.h> finds the same file as "text/text.h".
        if(EXISTS ${ROOT}/${CMAKE_MATCH_1})
          set(header ${CMAKE_MATCH_1})
        endif()
      endif()
      if(header AND NOT header IN_LIST allowed)
        string(APPEND faults "${path}: ${line}\n")
      endif()
    endforeach()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

foreach(library IN LISTS TAVEL_LAYERS)
  tavel_layer_files(files ${library} ${ROOT})
  if(NOT files)
    string(APPEND faults "${library}: no files in ${${library}_DIR} (cmake/layers.cmake)\n")
  endif()
  tavel_layer_reach(reach ${library})
  set(allowed "")
  set(qt FALSE)
  foreach(reached IN LISTS reach)
    if(reached IN_LIST TAVEL_LAYERS)
      tavel_layer_files(reached_files ${reached} ${ROOT})
      list(FILTER reached_files INCLUDE REGEX "\\.h$")
      list(APPEND allowed ${reached_files})
    elseif(reached MATCHES "^Qt[0-9]*::")
      set(qt TRUE)
    endif()
  endforeach()
  check_includes("${allowed}" ${qt} ${files})
endforeach()

# The command line's words (parsing, help, exit codes, status lines) stay
# apart from the window, so that they can be tested as plain functions; of the
# window's layer they know only the reasons its message boxes give.
set(words arguments help_texts outcome progress)
set(words_files "")
set(allowed ui/widgets/box_reason.h)
foreach(word IN LISTS words)
  file(GLOB word_files RELATIVE ${ROOT} ${ROOT}/cli/${word}.*)
  list(APPEND words_files ${word_files})
  list(APPEND allowed cli/${word}.h)
endforeach()
check_includes("${allowed}" FALSE ${words_files})

# The protocol's handlers reach the line only through the window's port
# operations (serial/port_connection.cpp), never through the port object.
file(GLOB protocol_files RELATIVE ${ROOT} ${ROOT}/protocol/*.cpp)
foreach(path IN LISTS protocol_files)
  file(STRINGS ${ROOT}/${path} calls REGEX "hComPort")
  foreach(call IN LISTS calls)
    string(APPEND faults "${path}: ${call}\n")
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "files reach below or above their layer:\n${faults}")
endif()
