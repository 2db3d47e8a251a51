# Fails when a window source reaches past the engine's facade: it includes an
# engine header other than the facade (engine/key_engine.h with the report and
# events it names), the jobs (engine/ops/), the file formats (engine/files/)
# and the plain values (engine/values/); or its code (comments aside) names a
# reply word of the key (KeyReply), a deadline (Deadline), the engine's
# inside (EngineCore, core()) or a command the key or the modem is sent.
#   cmake -DWINDOW_DIR=... -P check_window_surface.cmake

cmake_minimum_required(VERSION 3.25)

set(allowed_headers engine/key_engine.h engine/engine_report.h engine/key_events.h)
set(allowed_folders "engine/(ops|files|values)/")
set(refused_names KeyReply Deadline EngineCore Arm_deadline core)
# The commands of the key and of the modem, as a string literal starts them.
set(refused_commands "READ |ADD |DEL |ERASE|CHPASS|APN |CONF[RWOC]|R_OK|RFAIL|READOK|AT\\\\+")

set(problems "")
file(GLOB_RECURSE sources "${WINDOW_DIR}/*.h" "${WINDOW_DIR}/*.cpp")
if(NOT sources)
  message(FATAL_ERROR "no sources under ${WINDOW_DIR}")
endif()
foreach(source IN LISTS sources)
  get_filename_component(shown "${source}" NAME)
  file(STRINGS "${source}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"(engine/[^\"]+)\"")
      set(header "${CMAKE_MATCH_1}")
      if(NOT header IN_LIST allowed_headers AND NOT header MATCHES "^${allowed_folders}")
        list(APPEND problems "${shown}:${number}: includes ${header}")
      endif()
      continue()
    endif()
    # The code of the line, without a comment that ends it.
    string(REGEX REPLACE "//.*$" "" code "${line}")
    foreach(name IN LISTS refused_names)
      if(code MATCHES "(^|[^A-Za-z0-9_])${name}([^A-Za-z0-9_]|$)")
        list(APPEND problems "${shown}:${number}: names ${name}")
      endif()
    endforeach()
    if(code MATCHES "\"(${refused_commands})")
      list(APPEND problems "${shown}:${number}: names \"${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "The window must meet the engine at its facade and its jobs only:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} window sources meet the engine at its facade and its jobs only")
