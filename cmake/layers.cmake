# The layers of the toolkit-free libraries and the widget layer, as one table,
# and the fences that hold them.
#
# Each library in the table gets an include root of its own that holds only its
# own headers, and states what it uses as links: a file of it sees its own
# headers and those of the libraries it links, so an include of any other
# header does not build. The ctest `layers` (tests/check_layers.cmake) reads
# the same table for its allow-lists, and the configure fails when one of these
# libraries links a tavel_ or Qt target that its row does not name, so the
# links, the include roots and the allow-lists cannot drift apart.
#
#   tavel_layer(<library> DIR <folder> [NAMES <glob>...] [LINKS <target>...])
#
# DIR is the folder of its files, relative to the source tree. NAMES (file names
# without the extension) are for a library that shares its folder: a row
# without NAMES has the files of its folder that no other row names. LINKS are
# linked PUBLIC; a file of the library may include its own headers and those
# of every library it reaches through them, and Qt's only when it reaches Qt.
macro(tavel_layer library)
  cmake_parse_arguments(_tavel_layer "" "DIR" "NAMES;LINKS" ${ARGN})
  list(APPEND TAVEL_LAYERS ${library})
  set(${library}_DIR ${_tavel_layer_DIR})
  set(${library}_NAMES ${_tavel_layer_NAMES})
  set(${library}_LINKS ${_tavel_layer_LINKS})
endmacro()

set(TAVEL_LAYERS "")
tavel_layer(tavel_text DIR text)
tavel_layer(tavel_codec DIR protocol/codec LINKS tavel_text)
tavel_layer(tavel_trace DIR protocol/trace LINKS tavel_codec)
tavel_layer(tavel_serial_device DIR serial/device LINKS tavel_text)
tavel_layer(tavel_widgets DIR ui/widgets LINKS tavel_trace Qt6::Widgets)

# Sets <out> to the headers and sources of <library>, relative to <root>.
function(tavel_layer_files out library root)
  set(dir ${root}/${${library}_DIR})
  set(globs "")
  if(${library}_NAMES)
    foreach(name IN LISTS ${library}_NAMES)
      list(APPEND globs ${dir}/${name}.h ${dir}/${name}.cpp)
    endforeach()
  else()
    set(globs ${dir}/*.h ${dir}/*.cpp)
  endif()
  # A new file re-runs the configure, so that its header gets into the root.
  if(CMAKE_SCRIPT_MODE_FILE)
    file(GLOB files RELATIVE ${root} ${globs})
  else()
    file(GLOB files CONFIGURE_DEPENDS RELATIVE ${root} ${globs})
  endif()
  if(NOT ${library}_NAMES)
    foreach(other IN LISTS TAVEL_LAYERS)
      if(NOT other STREQUAL library AND ${other}_NAMES AND ${other}_DIR STREQUAL ${library}_DIR)
        tavel_layer_files(named ${other} ${root})
        list(REMOVE_ITEM files ${named})
      endif()
    endforeach()
  endif()
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Sets <out> to <library> and everything it reaches through its links.
function(tavel_layer_reach out library)
  set(reach ${library})
  set(queue ${library})
  while(queue)
    list(POP_FRONT queue current)
    foreach(link IN LISTS ${current}_LINKS)
      if(NOT link IN_LIST reach)
        list(APPEND reach ${link})
        if(link IN_LIST TAVEL_LAYERS)
          list(APPEND queue ${link})
        endif()
      endif()
    endforeach()
  endwhile()
  set(${out} ${reach} PARENT_SCOPE)
endfunction()

# Gives <library> its include root, <build>/include/<library>, and its row's links.
#
# The root holds, for each header of the library, a one-line header at the same
# relative path ("protocol/codec/frames.h") that includes the real one by its
# full path. Symbolic links would need a privilege on Windows, and copies go
# stale between configures and make two files of one header, which
# `#pragma once` can take for two headers; a forwarding header needs neither,
# is written only when it changes (no rebuilds after a configure), and the
# compiler and the debugger report the real file.
function(tavel_fence library)
  tavel_layer_files(files ${library} ${PROJECT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/include/${library})
  set(staged "")
  foreach(file IN LISTS files)
    if(file MATCHES "\\.h$")
      set(forward ${root}/${file})
      set(text "// ${library}'s include root (cmake/layers.cmake): the header is in the source tree.\n")
      string(APPEND text "#include \"${PROJECT_SOURCE_DIR}/${file}\"\n")
      set(written "")
      if(EXISTS ${forward})
        file(READ ${forward} written)
      endif()
      if(NOT written STREQUAL text)
        file(WRITE ${forward} "${text}")
      endif()
      list(APPEND staged ${forward})
    endif()
  endforeach()
  # A header gone from the folder leaves nothing behind that would still build.
  file(GLOB_RECURSE present ${root}/*)
  if(staged)
    list(REMOVE_ITEM present ${staged})
  endif()
  if(present)
    file(REMOVE ${present})
  endif()
  target_include_directories(${library} PUBLIC ${root})
  target_link_libraries(${library} PUBLIC ${${library}_LINKS})
  # A deferred call reads its arguments when it runs: EVAL fixes the name now.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL tavel_check_links ${library})")
endfunction()

# Run once every folder has stated its links: a link to a tavel_ or Qt target
# outside the table would let the library reach headers its allow-list refuses.
function(tavel_check_links library)
  get_target_property(links ${library} LINK_LIBRARIES)
  foreach(link IN LISTS links)
    if(link MATCHES "^(tavel_|Qt[0-9]*::)" AND NOT link IN_LIST ${library}_LINKS)
      message(FATAL_ERROR "${library} links ${link}: name it in ${library}'s row in cmake/layers.cmake")
    endif()
  endforeach()
endfunction()
