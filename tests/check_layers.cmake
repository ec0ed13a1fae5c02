# Fails when a toolkit-free library file includes the window, Qt or a TForm1
# handler file: arrows point from the handlers down to the libraries only.
file(GLOB_RECURSE library_files
  ${ROOT}/protocol/codec/*.h ${ROOT}/protocol/codec/*.cpp
  ${ROOT}/serial/device/*.h ${ROOT}/serial/device/*.cpp)
set(allowed "^(protocol/codec|serial/device)/")
set(faults "")
foreach(path IN LISTS library_files)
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
if(faults)
  message(FATAL_ERROR "library files include from above their layer:\n${faults}")
endif()
