# The version resource and the icon of a Windows executable: Explorer's
# properties and the window's icon show them. The numbers come from the
# project's version (cmake/version.cmake); compiled by windres as CMake's RC
# language.
if(WIN32)
  enable_language(RC)
endif()

function(tavel_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(TAVEL_RC_NAME ${target})
  set(TAVEL_RC_DESCRIPTION "${description}")
  set(TAVEL_RC_ICON ${PROJECT_SOURCE_DIR}/packaging/icons/tavel-tool.ico)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  # windres does not report the icon as a dependency.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}.rc PROPERTIES OBJECT_DEPENDS ${TAVEL_RC_ICON})
endfunction()
