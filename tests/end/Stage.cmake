# Lays out a stage as an installed game: the program and config.ini in
# ${STAGE}/Game/Bin (the folder BIN), the sample's data in ${STAGE}/Datas, which
# is "..\..\Datas" from the program. As an installer does, it writes the data
# folder's full path into config.ini's PATH.
# Each run stages into a folder of its own, ${STAGE}.<six letters> (STAGE becomes
# it), so that two runs of one check (the suite's parallel jobs, a run by hand
# beside them) never share one; a run that passes removes its folder, one that
# fails leaves it to be looked at.
# A run of the program ends by its input or its frame limit; this bound only
# stops one that hangs. It is far above any run's time on a machine loaded three
# times over (the checks must pass beside other work), since a run's outcome may
# not depend on how fast the machine draws.
set(run_bound 1800)
# In hardware mode Mesa's software rasteriser (llvmpipe) draws, with a thread per
# processor unless told otherwise; beside the suite's other jobs those threads only
# wait for one another. One thread draws the same frames, byte for byte, for less
# time. A value the environment already gives stays.
if(NOT DEFINED ENV{LP_NUM_THREADS})
  set(ENV{LP_NUM_THREADS} 1)
endif()
get_filename_component(stage_parent ${STAGE} DIRECTORY)
file(MAKE_DIRECTORY ${stage_parent})
execute_process(COMMAND mktemp -d ${STAGE}.XXXXXX RESULT_VARIABLE stage_rc OUTPUT_VARIABLE stage_made
                ERROR_VARIABLE stage_error OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT stage_rc EQUAL 0 OR stage_made STREQUAL "")
  message(FATAL_ERROR "cannot make a stage folder beside ${STAGE}: ${stage_error}")
endif()
set(STAGE ${stage_made})
set(BIN ${STAGE}/Game/Bin)
file(MAKE_DIRECTORY ${BIN})
file(COPY ${PROGRAM} ${CONFIG} DESTINATION ${BIN})
file(COPY ${DATA}/ DESTINATION ${STAGE}/Datas)
get_filename_component(name ${PROGRAM} NAME)
get_filename_component(config_name ${CONFIG} NAME)
file(READ ${BIN}/${config_name} staged_config)
string(REGEX REPLACE "\nPATH=[^\r\n]*" "\nPATH=${STAGE}/Datas/" staged_config "${staged_config}")
# With HARDWARE=1 the check's sessions run in hardware mode (bUseHardware=1): the
# same lines, frames and sounds are asked of them as in software mode.
if(HARDWARE)
  string(REGEX REPLACE "bUseHardware=[0-9]" "bUseHardware=1" staged_config "${staged_config}")
endif()
file(WRITE ${BIN}/${config_name} "${staged_config}")

# Leaves the development tree's copies of what the archive holds out of the
# stage, so that the scripts, levels, texts and sprites come from the archive and
# the rest from the loose data folders; <frames> becomes the (new) folder for the
# captured frames.
function(stage_from_archive frames)
  foreach(kind Scp Lvl Txt Spr)
    file(REMOVE_RECURSE ${STAGE}/Datas/CMN/CMN/${kind})
  endforeach()
  file(MAKE_DIRECTORY ${STAGE}/frames)
  set(${frames} ${STAGE}/frames PARENT_SCOPE)
endfunction()

# Has the program read every file from the development tree's copies in
# ${STAGE}/Datas/CMN/CMN (DEVMODE=1), loose, so that a check may change them.
function(stage_from_tree)
  file(READ ${BIN}/${config_name} config)
  string(REGEX REPLACE "DEVMODE=[0-9]" "DEVMODE=1" config "${config}")
  file(WRITE ${BIN}/${config_name} "${config}")
endfunction()

# The first error line of a run's log (an engine error, or a script error with the
# line after its banner); empty when there is none.
function(first_error_line log result)
  string(REGEX MATCH "(Erreur[^\n]*|/\\*\\* LUA ERROR\n[^\n]*)" line "${log}")
  set(${result} "${line}" PARENT_SCOPE)
endfunction()

# Stops the check when a staged run ended with an exit code other than 0 (with
# what it said and its log), when the sanitizers reported on its error stream, or
# when its Direct3D device found no OpenGL through EGL; `what` names the run.
function(expect_clean_exit what rc out err log)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what}: exit code ${rc}\n${out}\n${err}\n${log}")
  endif()
  if(err MATCHES "ERROR: (AddressSanitizer|LeakSanitizer)[^\n]*|runtime error:[^\n]*")
    message(FATAL_ERROR "${what}: a report of the sanitizers: ${CMAKE_MATCH_0}\n${err}")
  endif()
  if(err MATCHES "no OpenGL through EGL[^\n]*")
    message(FATAL_ERROR "${what}: ${CMAKE_MATCH_0}")
  endif()
endfunction()

# Readies the stage for a run in mode bUseHardware=${hardware} captured into
# ${folder}: config.ini's switch set, the folder made, the last run's log gone,
# and the players' profiles too, so that each session is a first run with its
# profiles made again in this mode.
function(ready_run hardware folder)
  file(READ ${BIN}/${config_name} config)
  string(REGEX REPLACE "bUseHardware=[0-9]" "bUseHardware=${hardware}" config "${config}")
  # The count of the profiles an earlier run made goes with them.
  string(REGEX REPLACE "\r?\nnProfiles=[^\r\n]*" "" config "${config}")
  file(WRITE ${BIN}/${config_name} "${config}")
  file(MAKE_DIRECTORY ${folder})
  file(REMOVE ${BIN}/report.log)
  file(REMOVE_RECURSE ${STAGE}/Users)
endfunction()

# Whether the log holds the lines (patterns), each after the one before it; a
# fatal error, headed by <what>, names the first one it lacks.
function(expect_lines_in_order log what)
  set(rest "${log}")
  foreach(line IN LISTS ARGN)
    string(REGEX MATCH "${line}.*" after "${rest}")
    if(after STREQUAL "")
      message(FATAL_ERROR "${what}the log lacks \"${line}\" (or has it out of order):\n${log}")
    endif()
    string(SUBSTRING "${after}" 1 -1 rest)
  endforeach()
endfunction()

# Ends the check unless the log holds <pattern> (a regular expression) exactly
# <times> times; the message is headed by <what>.
function(expect_said_times log pattern times what)
  string(REGEX MATCHALL "${pattern}" said "${log}")
  list(LENGTH said count)
  if(NOT count EQUAL times)
    message(FATAL_ERROR "${what}${count} times, not ${times}: ${said}\n${log}")
  endif()
endfunction()

# Ends the check unless the run's error lines are all the load screen's refusals
# of the slots given (a pattern) and none of those slots was loaded; the message
# is headed by <what>.
function(expect_refused_alone what log slots)
  set(unusable "Erreur \\( LoadScreenInterface \\\\ Load \\) : la sauvegarde")
  expect_errors_only("${what}" "${log}" "${unusable} ${slots} est inutilisable !$")
  if(log MATCHES "loaded slot ${slots}")
    message(FATAL_ERROR "${what}a damaged save was loaded:\n${log}")
  endif()
endfunction()

# Ends the check unless each error line of the log begins as one of the patterns
# given (regular expressions); the message is headed by <what>.
function(expect_errors_only what log)
  list(JOIN ARGN "|" either)
  string(REGEX MATCHALL "Erreur[^\n]*" errors "${log}")
  foreach(error IN LISTS errors)
    if(NOT error MATCHES "^(${either})")
      message(FATAL_ERROR "${what}an error line not allowed: ${error}\n${log}")
    endif()
  endforeach()
endfunction()

# Ends the check unless the log has the lines (regular expressions) in their
# order, and no error line.
function(expect_log_lines log lines)
  expect_lines_in_order("${log}" "" ${lines})
  first_error_line("${log}" error)
  if(error)
    message(FATAL_ERROR "an error line in the log: ${error}\n${log}")
  endif()
endfunction()

# Runs the session headless: the frames into `frames` (none taken when it is
# empty), the mix into ${STAGE}/mix.wav; further VAR=value words of the
# environment may follow. Sets <out> (the program's output) and <log> in the
# caller; fails as expect_clean_exit does.
function(play_headless out log)
  set(capture "")
  if(frames)
    set(capture MORVANE_CAPTURE=${frames})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MORVANE_HEADLESS=1 MORVANE_INPUT=${INPUT} ${capture}
                          MORVANE_SOUND_OUT=${STAGE}/mix.wav ${ARGN} ${BIN}/${name}
                  WORKING_DIRECTORY ${BIN} RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE err TIMEOUT ${run_bound})
  file(READ ${BIN}/report.log report)
  expect_clean_exit("headless" "${rc}" "${output}" "${err}" "${report}")
  set(${out} "${output}" PARENT_SCOPE)
  set(${log} "${report}" PARENT_SCOPE)
endfunction()

# Ends the check unless "Quit" ended the run (its output <out>) before it had
# presented <limit> frames.
function(expect_quit_before out limit log)
  if(NOT out MATCHES "for ([0-9]+) frames at 800 x 600 headless" OR CMAKE_MATCH_1 GREATER_EQUAL ${limit})
    message(FATAL_ERROR "\"Quit\" did not end the program before ${limit} frames: ${out}\n${log}")
  endif()
endfunction()

# Plays INPUT again in a window of the virtual X server XVFB_RUN, at most
# <frame_limit> frames at the headless pace; further VAR=value words of the
# environment may follow. Ends the check unless the program ran in its window and
# ended with 0; <log> becomes the run's log.
function(play_in_window frame_limit log)
  file(REMOVE ${BIN}/report.log)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=MORVANE_HEADLESS --unset=SDL_VIDEODRIVER MORVANE_FRAMES=${frame_limit}
                          MORVANE_FRAME_MS=40 MORVANE_INPUT=${INPUT} ASAN_OPTIONS=detect_leaks=0 ${ARGN}
                          ${XVFB_RUN} -a -s "-screen 0 1024x768x24" ${BIN}/${name}
                  WORKING_DIRECTORY ${BIN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${run_bound})
  file(READ ${BIN}/report.log text)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "at 800 x 600 in a window \\(x11\\)")
    message(FATAL_ERROR "in a window: exit code ${rc}\n${out}\n${err}\n${text}")
  endif()
  set(${log} "${text}" PARENT_SCOPE)
endfunction()
# The first run of a check on saves: INPUT makes the players' profiles and quits
# within 200 frames; <saves> becomes the first profile's folder, where the check
# then writes its saves.
function(make_profiles saves)
  play_headless(out log MORVANE_FRAMES=200 MORVANE_FRAME_MS=40)
  expect_quit_before("${out}" 200 "${log}")
  if(NOT IS_DIRECTORY ${STAGE}/Users/Profile1)
    message(FATAL_ERROR "the first run made no profile folder ${STAGE}/Users/Profile1:\n${log}")
  endif()
  set(${saves} ${STAGE}/Users/Profile1 PARENT_SCOPE)
endfunction()

# Replaces every <from> with <to> in a staged file; <kept> becomes the text it
# held before. Ends the check when the file holds no <from>.
function(replace_in_staged file from to kept)
  file(READ ${file} text)
  string(REPLACE "${from}" "${to}" changed "${text}")
  if(changed STREQUAL text)
    message(FATAL_ERROR "${file} holds no ${from}:\n${text}")
  endif()
  file(WRITE ${file} "${changed}")
  set(${kept} "${text}" PARENT_SCOPE)
endfunction()

# Input written by a check, into <session> from frame <frame> on (both the
# caller's): a click of the left button at (x, y), the pointer moved at <frame>,
# the button down two frames later and up the next; a key pressed at <frame> and
# let go the next. Each moves <frame> on by <after>.
function(click x y after)
  math(EXPR down "${frame} + 2")
  math(EXPR up "${frame} + 3")
  string(APPEND session "${frame} move ${x} ${y}\n${down} down left\n${up} up left\n")
  math(EXPR next "${frame} + ${after}")
  set(session "${session}" PARENT_SCOPE)
  set(frame ${next} PARENT_SCOPE)
endfunction()
function(key name after)
  math(EXPR up "${frame} + 1")
  string(APPEND session "${frame} keydown ${name}\n${up} keyup ${name}\n")
  math(EXPR next "${frame} + ${after}")
  set(session "${session}" PARENT_SCOPE)
  set(frame ${next} PARENT_SCOPE)
endfunction()
