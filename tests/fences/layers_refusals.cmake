# Runs tests/check_layers.cmake on a copy of the tree with one include added to
# one file at a time: each refused include must fail the check naming its file
# and line, each allowed one and the copy as it is must pass.
# Run with -DROOT=<source tree> -DWORK=<scratch folder>.
cmake_minimum_required(VERSION 3.25)

# file | include added at its top
set(refused
  # the codec does not link the trace
  "protocol/codec/frames.cpp|#include \"protocol/trace/line_trace.h\""
  # tavel_text links nothing, in its folder or out of it
  "text/text.cpp|#include \"serial/device/serial_port.h\""
  "text/text.h|#include \"protocol/codec/frames.h\""
  # a neighbour by its bare name or by a relative path builds without a link
  "protocol/codec/frames.cpp|#include \"text.h\""
  "serial/device/dev_info.cpp|#include \"../../protocol/codec/frames.h\""
  # the serial device links tavel_text, not the codec; no Qt below the widgets
  "serial/device/serial_port.cpp|#include \"protocol/codec/frames.h\""
  "serial/device/serial_port.h|#include <QString>"
  "protocol/trace/line_trace.h|#include \"ui/widgets/log_lines.h\""
  # the widget layer: nothing of the window, its handlers or the command line
  "ui/widgets/timer.cpp|#include \"app/form1.h\""
  "ui/widgets/screen.cpp|#include <app/form1.h>"
  "ui/widgets/handler.cpp|#include \"serial/device/serial_port.h\""
  "ui/widgets/timer.h|#include \"operations/image_file.h\""
  "ui/widgets/message_box.cpp|#include \"cli/outcome.h\""
  # the command line's words know only the boxes' reasons of the window's layer
  "cli/outcome.cpp|#include \"ui/widgets/message_box.h\""
  "cli/progress.h|#include <QString>"
  # the poller reaches the device only through the window's port operations
  "protocol/receive_poller.cpp|int p = hComPort->HungUp()"
)
set(allowed
  # reached through the links: the widgets' trace links the codec, which links tavel_text
  "ui/widgets/timer.cpp|#include \"text/text.h\""
  "protocol/trace/line_trace.cpp|#include \"text/text.h\""
  "ui/widgets/led_indicator.cpp|#include <QTimer>"
  "cli/outcome.cpp|#include \"ui/widgets/box_reason.h\""
)

file(REMOVE_RECURSE ${WORK})
foreach(folder app cmake cli operations protocol serial text ui)
  file(COPY ${ROOT}/${folder} DESTINATION ${WORK})
endforeach()

set(failures "")
# Runs the check with `include` added to `file`; `expect` is "refused" or "allowed".
function(check expect file include)
  set(copy ${WORK}/${file})
  file(READ ${copy} original)
  file(WRITE ${copy} "${include}\n${original}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -P ${ROOT}/tests/check_layers.cmake
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  file(WRITE ${copy} "${original}")
  string(FIND "${output}" "${file}: ${include}" named)
  if(expect STREQUAL "refused" AND (result EQUAL 0 OR named EQUAL -1))
    string(APPEND failures "not refused: ${file}: ${include}\n${output}\n")
  elseif(expect STREQUAL "allowed" AND NOT result EQUAL 0)
    string(APPEND failures "refused: ${file}: ${include}\n${output}\n")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -P ${ROOT}/tests/check_layers.cmake
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the copy as it is fails the check:\n${output}")
endif()
foreach(expect refused allowed)
  foreach(row IN LISTS ${expect})
    string(FIND "${row}" "|" bar)
    string(SUBSTRING "${row}" 0 ${bar} file)
    math(EXPR after "${bar} + 1")
    string(SUBSTRING "${row}" ${after} -1 include)
    check(${expect} ${file} "${include}")
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
