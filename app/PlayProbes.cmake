# The scripted plays of the staged sample (Stage.cmake): a session of
# MORVANE_INPUT run headless with its frames captured and its sound recorded, or
# in a window of a virtual X server; and what they check in a run: the log's
# lines in their order with no error line, and the colours at known points of
# the captured frames (the caller's folder `frames`, its files
# "frame-NNNNN.png", read by PNG_PROBE).

# Runs the session headless: the frames into `frames`, the mix into
# ${STAGE}/mix.wav. Sets <out> (the program's output) and <log> in the caller;
# fails on an exit code other than 0.
function(play_headless out log)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MORVANE_HEADLESS=1 MORVANE_INPUT=${INPUT} MORVANE_CAPTURE=${frames}
                          MORVANE_SOUND_OUT=${STAGE}/mix.wav ${BIN}/${name}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE err TIMEOUT 240)
  file(READ ${BIN}/report.log report)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "exit code ${rc}\n${output}\n${err}\n${report}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
  set(${log} "${report}" PARENT_SCOPE)
endfunction()

# Runs the session again in a window of the virtual X server XVFB_RUN, for at
# most <limit> frames of 40 ms. Sets <log> in the caller; fails on an exit code
# other than 0 or a run that was not in a window.
function(play_in_window limit log)
  file(REMOVE ${BIN}/report.log)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=MORVANE_HEADLESS --unset=SDL_VIDEODRIVER MORVANE_FRAMES=${limit}
                          MORVANE_FRAME_MS=40 MORVANE_INPUT=${INPUT} ASAN_OPTIONS=detect_leaks=0
                          ${XVFB_RUN} -a -s "-screen 0 1024x768x24" ${BIN}/${name}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE err TIMEOUT 240)
  file(READ ${BIN}/report.log report)
  if(NOT rc EQUAL 0 OR NOT output MATCHES "at 800 x 600 in a window \\(x11\\)")
    message(FATAL_ERROR "in a window: exit code ${rc}\n${output}\n${err}\n${report}")
  endif()
  set(${log} "${report}" PARENT_SCOPE)
endfunction()

# Whether each of the lines (regular expressions) comes in the log, in that
# order, and the log has no error line.
function(check_log_lines log lines)
  set(rest "${log}")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "${line}.*" after "${rest}")
    if(after STREQUAL "")
      message(FATAL_ERROR "the log lacks \"${line}\" (or has it out of order):\n${log}")
    endif()
    string(SUBSTRING "${after}" 1 -1 rest)
  endforeach()
  first_error_line("${log}" error)
  if(error)
    message(FATAL_ERROR "an error line in the log: ${error}\n${log}")
  endif()
endfunction()

# Whether the pixel (or box) of a captured frame is within 12 of each channel of
# one of the colours: sets <matched> and <seen> in the caller.
function(probe_frame frame args colours matched seen)
  set(file "0000${frame}")
  string(LENGTH "${file}" digits)
  math(EXPR digits "${digits} - 5")
  string(SUBSTRING "${file}" ${digits} 5 file)
  execute_process(COMMAND ${PNG_PROBE} ${frames}/frame-${file}.png ${args} RESULT_VARIABLE prc OUTPUT_VARIABLE got)
  string(STRIP "${got}" got)
  if(NOT prc EQUAL 0 OR NOT got MATCHES "^800 600 ([0-9]+) ([0-9]+) ([0-9]+)$")
    message(FATAL_ERROR "frame ${frame}: unexpected picture: ${got}")
  endif()
  set(seen_1 ${CMAKE_MATCH_1})
  set(seen_2 ${CMAKE_MATCH_2})
  set(seen_3 ${CMAKE_MATCH_3})
  string(REPLACE "/" ";" colours "${colours}")
  set(found FALSE)
  foreach(colour IN LISTS colours)
    string(REPLACE " " ";" channels "${colour}")
    set(close TRUE)
    foreach(index 1 2 3)
      math(EXPR at "${index} - 1")
      list(GET channels ${at} expected)
      math(EXPR low "${expected} - 12")
      math(EXPR high "${expected} + 12")
      if(seen_${index} LESS low OR seen_${index} GREATER high)
        set(close FALSE)
      endif()
    endforeach()
    if(close)
      set(found TRUE)
    endif()
  endforeach()
  set(${matched} ${found} PARENT_SCOPE)
  set(${seen} "${got}" PARENT_SCOPE)
endfunction()

# Checks the captured frames against probes "frame|x,y or box|colours": the
# pixel (or a box's brightest pixel) within 12 of each channel of one of the
# colours ("red green blue", alternatives joined by "/"); a frame "first-last"
# asks it of one frame of the range. The log goes into the failure's message.
function(check_pixels probes log)
  foreach(shown IN LISTS probes)
    string(REPLACE "|" ";" probe "${shown}")
    list(GET probe 0 frame)
    list(GET probe 1 where)
    list(GET probe 2 colours)
    string(REPLACE "," ";" coordinates "${where}")
    list(LENGTH coordinates count)
    if(count EQUAL 2)
      set(what "the colour at ${where}")
      set(args ${coordinates})
    else()
      set(what "the brightest colour in ${where}")
      set(args ${where})
    endif()
    if(frame MATCHES "^([0-9]+)-([0-9]+)$")
      set(first ${CMAKE_MATCH_1})
      set(last ${CMAKE_MATCH_2})
    else()
      set(first ${frame})
      set(last ${frame})
    endif()
    set(matched FALSE)
    set(seen_all "")
    foreach(one RANGE ${first} ${last})
      probe_frame(${one} "${args}" "${colours}" matched seen)
      list(APPEND seen_all "${one}: ${seen}")
      if(matched)
        break()
      endif()
    endforeach()
    if(NOT matched)
      string(REPLACE ";" ", " seen_all "${seen_all}")
      message(FATAL_ERROR "frame ${frame}: ${what} is ${seen_all}, not ${colours}\n${log}")
    endif()
  endforeach()
endfunction()
