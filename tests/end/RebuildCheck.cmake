# A display rebuild gives back exactly what it took away: INPUT, with a rebuild in
# every place the sample reaches (the hall with its swinging clock, the serpent's
# board, the crypt, the cross-fade into the gallery, the gallery's red light, the
# menu over it, the niche, the study, the puzzle box), is played twice: as it
# stands, then without its focus lines. Every captured frame of the two runs must
# be the same picture, and their logs the same lines once the part between each
# "input: rebuild" and "input: rebuilt" note is left out of both. In that part no
# game script may speak ("sample: " lines): a rebuild neither leaves nor enters the
# scene. The two runs' recorded sound must be the same too. Only the frames from the
# first rebuild on are captured: before it both runs are the same. With HARDWARE=1 both
# runs are in hardware mode. Another INPUT sets its own frame limit (LIMIT) and the
# least frames its runs must show (LEAST).
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DPNG_COMPARE=<png compare> -DCONFIG=<config.ini> -DDATA=<sample data>
#       -DSTAGE=<folder> -DINPUT=<input> [-DHARDWARE=1] [-DLIMIT=<frames> -DLEAST=<frames>] -P RebuildCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)

set(frame_limit 1100)
set(least 800)
if(LIMIT)
  set(frame_limit ${LIMIT})
endif()
if(LEAST)
  set(least ${LEAST})
endif()
file(STRINGS ${INPUT} input_lines)
set(plain_input ${STAGE}/without-rebuilds.input)
file(WRITE ${plain_input} "")
set(rebuilds 0)
set(first_rebuild "")
foreach(line IN LISTS input_lines)
  if(line MATCHES "^([0-9]+) focusin$")
    math(EXPR rebuilds "${rebuilds} + 1")
    if(first_rebuild STREQUAL "")
      set(first_rebuild ${CMAKE_MATCH_1})
    endif()
  endif()
  if(NOT line MATCHES "^[0-9]+ focus(out|in)$")
    file(APPEND ${plain_input} "${line}\n")
  endif()
endforeach()

# Splits a log at each rebuild's two notes: <outside> becomes the lines out of every
# rebuild (without the banner's date and the program's folder), <inside> the list of
# what each rebuild said between its notes, as "|"-joined lines.
function(split_at_rebuilds text outside inside)
  # The list's own characters kept out of the lines.
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "[" "<open>" text "${text}")
  string(REPLACE "]" "<close>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(out "")
  set(segments "")
  set(segment "")
  set(in FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^input: rebuild \\(frame ")
      set(in TRUE)
      # Named, so that a rebuild that says nothing is one of the list too.
      set(segment "rebuild")
    elseif(line MATCHES "^input: rebuilt \\(frame ")
      set(in FALSE)
      list(APPEND segments "${segment}")
    elseif(in)
      string(APPEND segment "|${line}")
    elseif(NOT line MATCHES "^(// Debugging : |Init : programme )")
      string(APPEND out "${line}\n")
    endif()
  endforeach()
  set(${outside} "${out}" PARENT_SCOPE)
  set(${inside} "${segments}" PARENT_SCOPE)
endfunction()

# Up to the first rebuild both runs are one program on one input: only the frames
# from it on are captured and compared.
set(captured "")
if(NOT first_rebuild STREQUAL "")
  foreach(frame RANGE ${first_rebuild} ${frame_limit})
    string(APPEND captured ",${frame}")
  endforeach()
  string(SUBSTRING "${captured}" 1 -1 captured)
  set(captured MORVANE_CAPTURE_FRAMES=${captured})
endif()

set(hardware 0)
if(HARDWARE)
  set(hardware 1)
endif()
# Both runs start from the staged config.ini (a run writes back the keys it replaced).
file(COPY_FILE ${BIN}/${config_name} ${STAGE}/config.staged)
foreach(run rebuilt plain)
  file(COPY_FILE ${STAGE}/config.staged ${BIN}/${config_name})
  set(frames ${STAGE}/frames-${run})
  ready_run(${hardware} ${frames})
  if(run STREQUAL "plain")
    set(INPUT ${plain_input})
  endif()
  play_headless(out log_${run} MORVANE_FRAMES=${frame_limit} MORVANE_FRAME_MS=40 ${captured})
  expect_quit_before("${out}" ${frame_limit} "${log_${run}}")
  first_error_line("${log_${run}}" error)
  if(error)
    message(FATAL_ERROR "${run}: an error line in the log: ${error}\n${log_${run}}")
  endif()
  file(RENAME ${STAGE}/mix.wav ${STAGE}/mix-${run}.wav)
  file(GLOB frames_${run} ${frames}/frame-*.png)
  list(LENGTH frames_${run} count_${run})
endforeach()

# Each rebuild was one, and no script took it for the player's doing.
split_at_rebuilds("${log_rebuilt}" rebuilt segments)
split_at_rebuilds("${log_plain}" plain unused)
list(LENGTH segments said)
if(NOT said EQUAL rebuilds)
  message(FATAL_ERROR "the log has ${said} rebuilds between their notes, not ${rebuilds}:\n${log_rebuilt}")
endif()
foreach(segment IN LISTS segments)
  if(segment MATCHES "sample: ")
    message(FATAL_ERROR "a script spoke during a rebuild: ${segment}")
  endif()
endforeach()
if(NOT rebuilt STREQUAL plain)
  file(WRITE ${STAGE}/log-rebuilt.txt "${rebuilt}")
  file(WRITE ${STAGE}/log-plain.txt "${plain}")
  message(FATAL_ERROR "the logs differ outside the rebuilds: ${STAGE}/log-rebuilt.txt against ${STAGE}/log-plain.txt")
endif()

string(REGEX MATCH "Exit : ([0-9]+) images" shown "${log_plain}")
set(shown "${CMAKE_MATCH_1}")
if(NOT count_rebuilt EQUAL count_plain OR count_plain EQUAL 0 OR shown STREQUAL "" OR shown LESS least)
  message(FATAL_ERROR "${count_rebuilt} frames captured with the rebuilds, ${count_plain} without, of ${shown} shown")
endif()
# Every frame the same picture, the two folders compared in one process; the frames
# that differ are named with their figures (png_compare: mean and largest difference
# of a channel, pixels that differ, pixels).
execute_process(COMMAND ${PNG_COMPARE} --folders ${STAGE}/frames-rebuilt ${STAGE}/frames-plain
                RESULT_VARIABLE same_frames OUTPUT_VARIABLE differing ERROR_VARIABLE compare_error)
if(NOT same_frames EQUAL 0)
  string(REGEX MATCHALL "[^\n]+" differing "${differing}")
  list(LENGTH differing count)
  list(SUBLIST differing 0 12 shown)
  string(REPLACE ";" "\n" shown "${shown}")
  message(FATAL_ERROR "${count} frames differ from the run without rebuilds (mean, largest, pixels beyond 0, "
                      "pixels):\n${shown}\n${compare_error}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${STAGE}/mix-rebuilt.wav ${STAGE}/mix-plain.wav
                RESULT_VARIABLE same_sound)
if(NOT same_sound EQUAL 0)
  message(FATAL_ERROR "the recorded sound differs from the run without rebuilds: ${STAGE}/mix-rebuilt.wav against "
                      "${STAGE}/mix-plain.wav")
endif()
message(STATUS "${rebuilds} rebuilds gave back the ${count_plain} frames from the first one on (of ${shown}), the log "
               "and the sound of the run without them")
file(REMOVE_RECURSE ${STAGE})
