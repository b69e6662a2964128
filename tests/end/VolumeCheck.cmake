# The volume set in the options heard: four runs on one stage (full volume,
# half, the profile's half alone, the bar at its start: silence), the hall's clock
# measured in each recorded mix.
# What it plays and looks at, and how the checks run: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DWAV_PROBE=<wav probe> -DCONFIG=<config.ini> -DDATA=<sample data>
#       -DSTAGE=<folder> -DINPUT=<play-volume.input> -P VolumeCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
stage_from_archive(frames)
file(READ ${INPUT} template)
# The clock's ticks: a square wave of 40 samples at 22050 Hz.
set(tick_hertz 551.25)

# Runs the session with the bar let go at <bar_x> (none: no options), and sets
# <level> to the ticks' loudness over the recording's last 3 seconds.
function(play_at bar_x level)
  if(bar_x STREQUAL "none")
    string(REGEX REPLACE "# options: begin.*# options: end\n" "" session "${template}")
  else()
    string(REPLACE "BAR_X" "${bar_x}" session "${template}")
  endif()
  set(INPUT ${STAGE}/play-volume-${bar_x}.input)
  file(WRITE ${INPUT} "${session}")
  file(REMOVE ${STAGE}/mix.wav)
  file(REMOVE ${BIN}/report.log)
  play_headless(out log MORVANE_FRAMES=560)
  if(NOT bar_x STREQUAL "none")
    expect_log_lines("${log}" "sample: in the hall \\(visit 1\\);sample: the options open;sample: the volume is set;sample: the options closed")
  else()
    expect_log_lines("${log}" "sample: in the hall \\(visit 1\\)")
  endif()
  execute_process(COMMAND ${WAV_PROBE} ${STAGE}/mix.wav level ${tick_hertz} 3 RESULT_VARIABLE rc OUTPUT_VARIABLE heard)
  string(STRIP "${heard}" heard)
  if(NOT rc EQUAL 0 OR NOT heard MATCHES "^[0-9.]+$")
    message(FATAL_ERROR "the recording of the run at ${bar_x} could not be measured: ${heard}")
  endif()
  set(${level} ${heard} PARENT_SCOPE)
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
play_at(549 full)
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
play_at(400 half)
file(READ ${STAGE}/Users/Profile1/config.ini profile)
if(NOT profile MATCHES "nVolume=50")
  message(FATAL_ERROR "the bar at its middle did not keep half the volume: ${profile}")
endif()
expect_near("the hall after the bar was set to half (full: ${full})" ${half} ${expected})
play_at(none profile)
expect_near("the hall of a profile whose volume is 50 (full: ${full})" ${profile} ${expected})
play_at(250 bottom)
file(READ ${STAGE}/Users/Profile1/config.ini profile_file)
if(NOT profile_file MATCHES "nVolume=0\r?\n")
  message(FATAL_ERROR "the bar at its start did not keep the volume 0: ${profile_file}")
endif()
if(NOT bottom EQUAL 0)
  message(FATAL_ERROR "the bar at its start is not silence: the clock's ticks at ${bottom} millionths of full scale")
endif()
message(STATUS "the clock's ticks in millionths of full scale: full ${full}, half ${half}, the profile's 50 ${profile}, the bar's start ${bottom}")
file(REMOVE_RECURSE ${STAGE})
