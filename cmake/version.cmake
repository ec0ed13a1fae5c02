# The tool's version: the project's, and in a git checkout "+<commits>.g<commit>"
# after it, so that two builds of different trees never show the same text.
set(TAVEL_VERSION ${PROJECT_VERSION})
# The fourth number of the Windows resources' FILEVERSION: the commit count,
# so that Explorer orders two builds of one version as git does.
set(TAVEL_VERSION_COMMITS 0)
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE tavel_commits RESULT_VARIABLE tavel_count_failed
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE tavel_commit RESULT_VARIABLE tavel_commit_failed
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT tavel_count_failed AND NOT tavel_commit_failed)
    set(TAVEL_VERSION "${PROJECT_VERSION}+${tavel_commits}.g${tavel_commit}")
    set(TAVEL_VERSION_COMMITS ${tavel_commits})
    if(TAVEL_VERSION_COMMITS GREATER 65535)
      set(TAVEL_VERSION_COMMITS 65535)
    endif()
  endif()
  # A new commit configures again, so that the text follows it.
  file(READ ${PROJECT_SOURCE_DIR}/.git/HEAD tavel_head)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/.git/HEAD)
  if(tavel_head MATCHES "^ref: ([^\n]+)" AND EXISTS ${PROJECT_SOURCE_DIR}/.git/${CMAKE_MATCH_1})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/.git/${CMAKE_MATCH_1})
  endif()
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/tavel_version.h.in ${CMAKE_BINARY_DIR}/generated/tavel_version.h @ONLY)
add_library(tavel_version INTERFACE)
target_include_directories(tavel_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
# For the packaging scripts, which name every artefact after it; rewritten
# only when it changes.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/tavel-version.txt CONTENT "@TAVEL_VERSION@\n" @ONLY)
