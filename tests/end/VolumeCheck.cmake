# The volume set in the options heard: four runs on one stage (full volume,
# half, the profile's half alone, the bar at its start: silence), the hall's clock
# measured in each recorded mix; in the three runs with the options, the bar
# dragged to a new place at every frame is heard within two frame steps, tick by
# tick, and its last place from two frame steps after it on.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DWAV_PROBE=<wav probe> -DCONFIG=<config.ini> -DDATA=<sample data>
#       -DSTAGE=<folder> -DINPUT=<play-volume.input> -P VolumeCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
stage_from_archive(frames)
file(READ ${INPUT} template)
# The clock's ticks: a square wave of 40 samples at 22050 Hz.
set(tick_hertz 551.25)
# The drag: the bar's place at each frame from 301 to 340, 40 places 7 pixels
# apart from 271 to 544 (7 % to 98 % of the bar) in an order that jumps by 40 %
# of the bar from a frame to the next, no place twice.
set(drag "")
foreach(k RANGE 39)
  math(EXPR frame "301 + ${k}")
  math(EXPR x "271 + 7 * ((17 * ${k}) % 40)")
  set(place_${frame} ${x})
  string(APPEND drag "${frame} note volume\n${frame} move ${x} 110\n")
endforeach()
string(APPEND drag "341 note volume")
# Where a frame's sound starts in the recorded mix, from the notes' lines.
function(read_samples log)
  string(REGEX MATCHALL "input: volume \\(frame [0-9]+, sample [0-9]+ of the recorded sound\\)" notes "${log}")
  foreach(note IN LISTS notes)
    string(REGEX MATCH "frame ([0-9]+), sample ([0-9]+)" _ "${note}")
    set(sample_${CMAKE_MATCH_1} ${CMAKE_MATCH_2} PARENT_SCOPE)
  endforeach()
  list(LENGTH notes count)
  if(NOT count EQUAL 46)
    message(FATAL_ERROR "the log tells where ${count} frames' sound starts in the recording, not 46:\n${log}")
  endif()
endfunction()
# Sets <result> to the starts of the clock's ticks between the starts of frames
# <from> and <to>: "<sample>:<loudness in millionths>" each.
function(ticks from to result)
  execute_process(COMMAND ${WAV_PROBE} ${STAGE}/mix.wav starts ${sample_${from}} ${sample_${to}}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE heard)
  if(NOT rc EQUAL 0 OR NOT heard MATCHES "^([0-9]+ [0-9]+\n)*$")
    message(FATAL_ERROR "the recording's ticks from frame ${from} to ${to} could not be read: ${heard}")
  endif()
  string(STRIP "${heard}" heard)
  string(REGEX REPLACE " " ":" heard "${heard}")
  string(REGEX REPLACE "\n" ";" heard "${heard}")
  set(${result} ${heard} PARENT_SCOPE)
endfunction()
# A level in thousandths of the full level: <peak> against the full level's tick.
function(per_mille peak result)
  math(EXPR value "(${peak} * 1000 + ${full_tick} / 2) / ${full_tick}")
  set(${result} ${value} PARENT_SCOPE)
endfunction()
# The bar's level at <x> in thousandths (250 to 550 on the screen).
function(bar_level x result)
  math(EXPR value "(${x} - 250) * 1000 / 300")
  set(${result} ${value} PARENT_SCOPE)
endfunction()
# The line keeps the level to a 255th, and the tick's loudness is read to a
# 7000th: a tick at the bar's level lies within 8 thousandths of it (the drag's
# places are 23 thousandths apart).
set(tolerance 8)
# Ends the check unless each of the <ticks> ("<sample>:<loudness>") is heard
# within the tolerance of <level> thousandths; <when> says when they sound.
function(expect_ticks_at ticks level when)
  foreach(tick IN LISTS ticks)
    string(REGEX MATCH "^([0-9]+):([0-9]+)$" _ "${tick}")
    per_mille(${CMAKE_MATCH_2} heard)
    math(EXPR off "${heard} - ${level}")
    if(off GREATER tolerance OR off LESS -${tolerance})
      message(FATAL_ERROR "${when} the clock's tick at sample ${CMAKE_MATCH_1} is heard at ${heard} thousandths, not ${level}")
    endif()
  endforeach()
endfunction()

# The drag and the bar's last place heard in the recording of a run whose level
# was <start> thousandths before the bar was pressed.
function(hear_the_drag bar_x start)
  read_samples("${log}")
  # Before the press: the ticks at the level the run started with.
  ticks(290 301 before)
  if(NOT before)
    message(FATAL_ERROR "no tick of the clock before the bar was pressed")
  endif()
  if(NOT DEFINED full_tick)
    list(GET before 0 first)
    string(REGEX REPLACE ".*:" "" first "${first}")
    set(full_tick ${first})
    set(full_tick ${first} PARENT_SCOPE)
  endif()
  expect_ticks_at("${before}" ${start} "before the bar was pressed")
  # The drag: a tick starting in frame f's sound is heard at the bar's place at
  # frame f - 2, f - 1 or f. The place set in frame g is heard from frame g + 1's
  # sound on (the bar reads the cursor once a frame): the delay is told. A tick
  # whose first 20 samples meet the 64 over which the level glides from a
  # frame's start is left out.
  ticks(301 342 during)
  set(measured 0)
  set(delays "")
  foreach(tick IN LISTS during)
    string(REGEX MATCH "^([0-9]+):([0-9]+)$" _ "${tick}")
    set(at ${CMAKE_MATCH_1})
    per_mille(${CMAKE_MATCH_2} heard)
    set(frame 301)
    math(EXPR next "${frame} + 1")
    while(next LESS 342 AND NOT at LESS sample_${next})
      set(frame ${next})
      math(EXPR next "${frame} + 1")
    endwhile()
    math(EXPR glide_end "${sample_${frame}} + 64")
    math(EXPR window_end "${at} + 20")
    if(at LESS glide_end OR window_end GREATER sample_${next})
      continue()
    endif()
    math(EXPR measured "${measured} + 1")
    # The most recent place it is heard at, 40 frames back at most.
    set(delay "")
    foreach(back RANGE 40)
      math(EXPR g "${frame} - ${back}")
      if(DEFINED place_${g})
        bar_level(${place_${g}} level)
      elseif(g EQUAL 300)
        bar_level(400 level) # the press, at the bar's middle
      else()
        set(level ${start})
      endif()
      math(EXPR off "${heard} - ${level}")
      if(NOT off GREATER tolerance AND NOT off LESS -${tolerance})
        set(delay ${back})
        break()
      endif()
    endforeach()
    if(delay STREQUAL "")
      list(APPEND delays "sample ${at} in frame ${frame}: ${heard} thousandths, no place of the bar's")
    else()
      math(EXPR g "${frame} - ${delay}")
      list(APPEND delays "sample ${at} in frame ${frame}: ${heard} thousandths, the bar's place of frame ${g} (delay ${delay})")
    endif()
    if(delay STREQUAL "" OR delay GREATER 2)
      string(REPLACE ";" "\n  " told "${delays}")
      message(FATAL_ERROR "while the bar is dragged, the clock's tick at sample ${at} (frame ${frame}) is heard at ${heard} thousandths, not at the bar's place of frame ${frame}, ${frame} - 1 or ${frame} - 2:\n  ${told}")
    endif()
  endforeach()
  # A tick every 6.25 frame steps: 6 or 7 in the drag's 41 frames, of which at
  # most every fourth starts on a frame's start.
  if(measured LESS 4)
    message(FATAL_ERROR "only ${measured} of the clock's ticks are heard clear of a change while the bar is dragged: ${during}")
  endif()
  string(REPLACE ";" "\n  " told "${delays}")
  message(STATUS "the drag to ${bar_x}, tick by tick:\n  ${told}")
  # The last place, set in frame 342: heard from frame 344 on.
  bar_level(${bar_x} last)
  execute_process(COMMAND ${WAV_PROBE} ${STAGE}/mix.wav peak ${sample_344} ${sample_356}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE loudest)
  string(STRIP "${loudest}" loudest)
  if(NOT rc EQUAL 0 OR NOT loudest MATCHES "^[0-9]+$")
    message(FATAL_ERROR "the recording from frame 344 to 356 could not be read: ${loudest}")
  endif()
  ticks(344 356 after)
  if(last EQUAL 0)
    if(NOT loudest EQUAL 0)
      message(FATAL_ERROR "two frame steps after the bar was moved to its start the mix is not silence: ${loudest} millionths")
    endif()
  elseif(NOT after)
    message(FATAL_ERROR "no tick of the clock after the bar was moved to ${bar_x}")
  endif()
  expect_ticks_at("${after}" ${last} "two frame steps after the bar was moved to ${bar_x}")
  if(NOT after)
    set(after "none")
  endif()
  message(STATUS "the bar's last place ${bar_x} (${last} thousandths) set in frame 342: from frame 344 (sample ${sample_344}) to 356 the ticks (sample:millionths) ${after}, the loudest sample ${loudest} millionths")
endfunction()

# Runs the session with the bar let go at <bar_x> (none: no options), and sets
# <level> to the ticks' loudness over the recording's last 3 seconds; with the
# options, the drag and the bar's last place heard (hear_the_drag) in a run that
# started at the third argument's level in thousandths.
function(play_at bar_x level)
  if(bar_x STREQUAL "none")
    string(REGEX REPLACE "# options: begin.*# options: end\n" "" session "${template}")
  else()
    string(REPLACE "BAR_X" "${bar_x}" session "${template}")
    string(REPLACE "\nDRAG\n" "\n${drag}\n" session "${session}")
  endif()
  set(INPUT ${STAGE}/play-volume-${bar_x}.input)
  file(WRITE ${INPUT} "${session}")
  file(REMOVE ${STAGE}/mix.wav)
  file(REMOVE ${BIN}/report.log)
  play_headless(out log MORVANE_FRAMES=560)
  if(NOT bar_x STREQUAL "none")
    expect_log_lines("${log}" "sample: in the hall \\(visit 1\\);sample: the options open;sample: the volume is set;sample: the options closed")
    hear_the_drag(${bar_x} ${ARGV2})
  else()
    expect_log_lines("${log}" "sample: in the hall \\(visit 1\\)")
  endif()
  execute_process(COMMAND ${WAV_PROBE} ${STAGE}/mix.wav level ${tick_hertz} 3 RESULT_VARIABLE rc OUTPUT_VARIABLE heard)
  string(STRIP "${heard}" heard)
  if(NOT rc EQUAL 0 OR NOT heard MATCHES "^[0-9.]+$")
    message(FATAL_ERROR "the recording of the run at ${bar_x} could not be measured: ${heard}")
  endif()
  set(${level} ${heard} PARENT_SCOPE)
  if(DEFINED full_tick)
    set(full_tick ${full_tick} PARENT_SCOPE)
  endif()
endfunction()

# Ends the check unless <value> lies within 15 % of <expected> (integers).
function(expect_near what value expected)
  math(EXPR low "${expected} * 85 / 100")
  math(EXPR high "${expected} * 115 / 100")
  if(value LESS low OR value GREATER high)
    message(FATAL_ERROR "${what}: ${value}, where ${expected} (within 15 %) was expected")
  endif()
endfunction()

file(REMOVE_RECURSE ${STAGE}/Users)
# A new profile starts at the full level.
play_at(549 full 1000)
file(READ ${STAGE}/Users/Profile1/config.ini profile)
if(NOT profile MATCHES "nVolume=100")
  message(FATAL_ERROR "the bar at its end did not keep the full volume: ${profile}")
endif()
# At least a hundredth of full scale.
if(full LESS 10000)
  message(FATAL_ERROR "the hall's clock is not heard at the full volume: ${full} millionths")
endif()
# SetWaveOutVolume(0.5) sets the line to 0x7F7F of 0xFFFF: 0.498 of the full level.
math(EXPR expected "${full} * 32639 / 65535")
play_at(400 half 1000)
file(READ ${STAGE}/Users/Profile1/config.ini profile)
if(NOT profile MATCHES "nVolume=50")
  message(FATAL_ERROR "the bar at its middle did not keep half the volume: ${profile}")
endif()
expect_near("the hall after the bar was set to half (full: ${full})" ${half} ${expected})
play_at(none profile)
expect_near("the hall of a profile whose volume is 50 (full: ${full})" ${profile} ${expected})
play_at(250 bottom 498)
file(READ ${STAGE}/Users/Profile1/config.ini profile_file)
if(NOT profile_file MATCHES "nVolume=0\r?\n")
  message(FATAL_ERROR "the bar at its start did not keep the volume 0: ${profile_file}")
endif()
if(NOT bottom EQUAL 0)
  message(FATAL_ERROR "the bar at its start is not silence: the clock's ticks at ${bottom} millionths of full scale")
endif()
message(STATUS "the clock's ticks in millionths of full scale: full ${full}, half ${half}, the profile's 50 ${profile}, the bar's start ${bottom}")
file(REMOVE_RECURSE ${STAGE})
