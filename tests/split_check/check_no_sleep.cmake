# Fails when a source under SOURCE_DIR calls a sleep: QThread::sleep, msleep or
# usleep, std::this_thread::sleep_for or sleep_until, POSIX sleep, usleep or
# nanosleep, or the Windows Sleep. The program has one thread for the window
# and the line: a pause between writes is queued in time, never slept.
# Comments are not looked at.
#   cmake -DSOURCE_DIR=... -P check_no_sleep.cmake

cmake_minimum_required(VERSION 3.25)

set(problems "")
file(GLOB_RECURSE sources "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
if(NOT sources)
  message(FATAL_ERROR "no sources under ${SOURCE_DIR}")
endif()
set(call "(^|[^A-Za-z0-9_])(sleep|msleep|usleep|nanosleep|Sleep|sleep_for|sleep_until)[ \t]*\\(")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REGEX REPLACE "//.*$" "" code "${line}")
    if(code MATCHES "${call}")
      list(APPEND problems "${source}:${number}: ${CMAKE_MATCH_2}")
    endif()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "These sources must not sleep:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources, none of them sleeps")
