# While the window is away, game time stands, sound included: INPUT (a talk) is
# played headless, then in a window of the virtual X server, then in a window
# whose X focus another window takes for AWAY_MS of wall time (morvane_focus_taker)
# once the log says the "away" note, put in at frame AWAY (during a spoken line).
# The three runs must give the same frames (every one captured), the same log and
# the same recorded sound. The away run's log has one line more for each rebuild
# of the display that the return brought ("Number of buffers"), which shows that
# the window was lost; that line aside, the logs are the same.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DFOCUS_TAKER=<focus taker> -DXVFB_RUN=<xvfb-run> -DCONFIG=<config.ini>
#       -DDATA=<sample data> -DSTAGE=<folder> -DINPUT=<input> -DAWAY=<frame> -DAWAY_MS=<ms> -P FocusCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
set(frame_limit 480)

# The input with the note at frame AWAY, in its place among the lines.
file(STRINGS ${INPUT} input_lines)
set(away_input ${STAGE}/away.input)
file(WRITE ${away_input} "")
set(noted FALSE)
foreach(line IN LISTS input_lines)
  if(NOT noted AND line MATCHES "^([0-9]+) " AND CMAKE_MATCH_1 GREATER ${AWAY})
    file(APPEND ${away_input} "${AWAY} note away\n")
    set(noted TRUE)
  endif()
  file(APPEND ${away_input} "${line}\n")
endforeach()

# Runs the session as <run> (headless, window or away) into ${STAGE}/<run>: its
# frames, its mix (mix.wav); <log> becomes its log without the banner's date and
# with the display named alike.
function(play run log)
  set(folder ${STAGE}/${run})
  file(COPY_FILE ${STAGE}/config.staged ${BIN}/${config_name})
  ready_run(0 ${folder}/frames)
  set(session ${CMAKE_COMMAND} -E env MORVANE_INPUT=${away_input} MORVANE_CAPTURE=${folder}/frames
              MORVANE_SOUND_OUT=${folder}/mix.wav MORVANE_FRAMES=${frame_limit} MORVANE_FRAME_MS=40)
  if(run STREQUAL "headless")
    list(APPEND session MORVANE_HEADLESS=1 ${BIN}/${name})
  else()
    list(APPEND session --unset=MORVANE_HEADLESS --unset=SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0
         ${XVFB_RUN} -a -s "-screen 0 1024x768x24")
    if(run STREQUAL "away")
      list(APPEND session ${FOCUS_TAKER} ${BIN}/report.log "input: away" ${AWAY_MS} --)
    endif()
    list(APPEND session ${BIN}/${name})
  endif()
  execute_process(COMMAND ${session} WORKING_DIRECTORY ${BIN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${run_bound})
  set(text "")
  if(EXISTS ${BIN}/report.log)
    file(READ ${BIN}/report.log text)
  endif()
  expect_clean_exit("${run}" "${rc}" "${out}" "${err}" "${text}")
  if(NOT run STREQUAL "headless" AND NOT out MATCHES "at 800 x 600 in a window \\(x11\\)")
    message(FATAL_ERROR "${run}: not in a window: ${out}\n${err}")
  endif()
  if(run STREQUAL "away" AND NOT out MATCHES "focus taker: the focus given back")
    message(FATAL_ERROR "${run}: the focus was not taken: ${out}\n${err}")
  endif()
  string(REGEX REPLACE "// Debugging : [^\n]*" "// Debugging :" text "${text}")
  string(REGEX REPLACE "(Init : programme [^\n]* fenetre), [^\n]*" "\\1" text "${text}")
  set(${log} "${text}" PARENT_SCOPE)
  message(STATUS "${run}: ${out}")
endfunction()

# Each run starts from the staged config.ini (a run writes back the keys it replaced).
file(COPY_FILE ${BIN}/${config_name} ${STAGE}/config.staged)
play(headless headless_log)
play(window window_log)
play(away away_log)

set(rebuild "Number of buffers [0-9]+\n")
string(REGEX MATCHALL "${rebuild}" said_headless "${headless_log}")
string(REGEX MATCHALL "${rebuild}" said_away "${away_log}")
list(LENGTH said_headless before)
list(LENGTH said_away after)
if(NOT after GREATER before)
  message(FATAL_ERROR "the away run's log shows no rebuild of the display: the window was not lost\n${away_log}")
endif()
string(REGEX REPLACE "${rebuild}" "" away_log "${away_log}")
string(REGEX REPLACE "${rebuild}" "" headless_rest "${headless_log}")
file(WRITE ${STAGE}/headless.log "${headless_log}")
file(WRITE ${STAGE}/headless-rest.log "${headless_rest}")
file(WRITE ${STAGE}/window.log "${window_log}")
file(WRITE ${STAGE}/away.log "${away_log}")

foreach(run window away)
  execute_process(COMMAND diff -rq ${STAGE}/headless/frames ${STAGE}/${run}/frames RESULT_VARIABLE rc
                  OUTPUT_VARIABLE differ)
  file(GLOB captured ${STAGE}/${run}/frames/frame-*.png)
  list(LENGTH captured count)
  if(NOT rc EQUAL 0 OR count LESS 400)
    message(FATAL_ERROR "the ${run} run's frames differ from the headless run's (${count} frames):\n${differ}")
  endif()
  set(expected headless.log)
  if(run STREQUAL "away")
    set(expected headless-rest.log)
  endif()
  execute_process(COMMAND diff ${STAGE}/${expected} ${STAGE}/${run}.log RESULT_VARIABLE rc OUTPUT_VARIABLE differ)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the ${run} run's log differs from the headless run's:\n${differ}")
  endif()
  file(SIZE ${STAGE}/headless/mix.wav bytes)
  file(SIZE ${STAGE}/${run}/mix.wav run_bytes)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${STAGE}/headless/mix.wav ${STAGE}/${run}/mix.wav
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR bytes LESS 100000)
    message(FATAL_ERROR "the ${run} run's recorded sound (${run_bytes} bytes) differs from the headless run's "
                        "(${bytes} bytes)")
  endif()
  message(STATUS "${run}: ${count} frames, the log and ${bytes} bytes of sound as headless")
endforeach()
file(REMOVE_RECURSE ${STAGE})
