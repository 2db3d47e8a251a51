# Fails when a source reaches past the part of the engine it is given. PART
# names whose sources SOURCE_DIR holds:
#   front-end  the window and the command line: the facade (engine/key_engine.h
#              and the headers it is made of), the jobs (engine/ops/), the file
#              formats (engine/files/) and the plain values (engine/values/);
#   jobs       the jobs: their session (engine/key_session.h, which brings the
#              facade's values with it), the time-outs, other jobs, the file
#              formats and the plain values;
#   protocol   the key's protocol as values (key_protocol, number_frame,
#              modem_chunk, tx_format under SOURCE_DIR): the chunk, the wire
#              texts, the reply kinds, the time-outs, the plain values and
#              each other; no port, no timer, no thread. It names the
#              commands, as it composes them.
# In each, the code (comments aside) names neither the engine's inside (its
# core, the core's own deadlines, the modem's script, a field of its shared
# state, the accessor kept for tests) nor, but for the protocol, a command
# the key or the modem is sent.
# A front-end names no reply word of the key (KeyReply) either: the jobs
# wait for those.
#   cmake -DPART=front-end|jobs|protocol -DSOURCE_DIR=... -P check_engine_surface.cmake

cmake_minimum_required(VERSION 3.25)

# What the facade is made of: key_engine.h and the headers it includes.
set(facade engine/key_engine.h engine/engine_report.h engine/key_events.h engine/link/link_state.h
    engine/serial/serial_backend.h engine/timeouts.h)
if(PART STREQUAL "front-end")
  set(allowed_headers ${facade})
  set(allowed_folders "engine/(ops|files|values)/")
  # Deadlines belong to the jobs that wait; a screen holds none.
  set(refused_names KeyReply KeySession Deadline)
elseif(PART STREQUAL "jobs")
  set(allowed_headers engine/key_session.h engine/timeouts.h)
  set(allowed_folders "engine/(ops|files|values)/")
  # A job holds deadlines of its own (Scheduler::Deadline), never the core's.
  set(refused_names Deadline_armed)
elseif(PART STREQUAL "protocol")
  set(allowed_headers engine/key_events.h engine/timeouts.h engine/serial/chunk.h engine/serial/text_codec.h)
  set(allowed_folders "engine/(values|protocol)/")
  set(refused_names QTimer QThread QSerialPort QElapsedTimer)
  set(sources_named key_protocol number_frame modem_chunk tx_format)
else()
  message(FATAL_ERROR "PART must be front-end, jobs or protocol, not '${PART}'")
endif()
# The engine's inside: the core and its handlers that send or wait, the
# accessor kept for tests, the port watcher that owns the link's flags, the
# receive framing, the bootloader transfer, and every field of the shared state and of the core that
# a job or a screen once read.
list(APPEND refused_names EngineCore core EngineInsideForTests Arm_deadline Disarm_deadline
     SendStr Send modem_script key_script PortWatcher Watcher ReceiveFraming Framing Timer Timer_sys Timer_deadline Comm_port Tx
     BootloaderTransfer Boot
     Rx_gap Rx_count Port_opened Link_up Device_ready Direct_mode Probe_pending Modem_ip Modem_step
     Server_port Server_state Sms_confirmed Debug_mode Bad_packets Conf_pending FW_file FW_mode
     FW_block FW_size Port_name Baud_index Modem_apn_auth Modem_apn Device_apn Tx_text
     Conf_password Conf_block FW_packet)
# The commands of the key and of the modem, as a string literal starts them
# ("AT+..." and "AT\r" alike).
set(refused_commands "READ |ADD |DEL |ERASE|CHPASS|APN |CONF[RWOC]|R_OK|RFAIL|READOK|AT\\+|AT\\\\")
if(PART STREQUAL "protocol")
  set(refused_commands "")
endif()

set(problems "")
if(sources_named)
  set(patterns "")
  foreach(name IN LISTS sources_named)
    list(APPEND patterns "${SOURCE_DIR}/${name}.h" "${SOURCE_DIR}/${name}.cpp")
  endforeach()
  file(GLOB sources ${patterns})
else()
  file(GLOB_RECURSE sources "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
endif()
if(NOT sources)
  message(FATAL_ERROR "no sources under ${SOURCE_DIR}")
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
    if(refused_commands AND code MATCHES "\"(${refused_commands})")
      list(APPEND problems "${shown}:${number}: names \"${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "These sources (${PART}) reach past their surface of the engine:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources (${PART}) meet the engine at their surface only")
