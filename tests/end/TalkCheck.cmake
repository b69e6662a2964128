# A talk with the hall's butler: his lines heard and subtitled, the reply
# clicked (REPLY yes or no) and his answer to it alone, the news in the journal;
# REPLY escape leaves the talk by Escape. With XVFB_RUN, again in a window.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DPNG_PROBE=<png probe> -DWAV_PROBE=<wav probe> -DCONFIG=<config.ini>
#       -DDATA=<sample data> -DSTAGE=<folder> -DINPUT=<input file> -DREPLY=yes|no|escape [-DXVFB_RUN=<xvfb-run>]
#       -P TalkCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)
set(frames ${STAGE}/frames)
file(MAKE_DIRECTORY ${frames})

# The reply clicked, the answer it leads to, the other answer, their pitches.
if(REPLY STREQUAL "yes")
  set(reply 5102)
  set(answer 5104)
  set(other 5105)
  set(answer_pitch 262)
  set(other_pitch 700)
else()
  set(reply 5103)
  set(answer 5105)
  set(other 5104)
  set(answer_pitch 700)
  set(other_pitch 262)
endif()
set(lines "sample: profile Profile1, player Joueur 1" "sample: Play, the manor is loading"
    "sample: in the hall \\(visit 1\\)" "sample: Anselme is spoken to" "sample: Anselme says line 5100"
    "sample: Anselme says line 5101" "sample: Anselme waits for a reply" "sample: the player replies with line ${reply}"
    "sample: Anselme says line ${answer}" "sample: the talk with Anselme is over \\(1\\)"
    "sample: the talk with Anselme is news in the journal" "sample: the journal" "sample: the journal opens"
    "sample: journal closed" "sample: Escape, back to the menu" "sample: Quit" "Exit : ")

function(check_talk_log log)
  expect_log_lines("${log}" "${lines}")
  if(log MATCHES "line ${other}")
    message(FATAL_ERROR "the other answer (${other}) was said too:\n${log}")
  endif()
endfunction()

play_headless(out log)
# REPLY escape: Escape during the greeting shows the menu, which answers the
# pointer the line hid: its "Quit" ends the session. The talk is held under the
# menu: the question does not follow there.
if(REPLY STREQUAL "escape")
  set(left "sample: Play, the manor is loading" "sample: in the hall \\(visit 1\\)" "sample: Anselme says line 5100"
      "sample: Escape, back to the menu" "sample: Quit" "Exit : ")
  expect_log_lines("${log}" "${left}")
  if(log MATCHES "line 5101")
    message(FATAL_ERROR "the talk went on under the menu:\n${log}")
  endif()
  file(REMOVE_RECURSE ${STAGE})
  return()
endif()
# "Quit" ends the session before its frame limit.
if(NOT out MATCHES "for ([0-9]+) frames at 800 x 600 headless" OR CMAKE_MATCH_1 GREATER_EQUAL 450)
  message(FATAL_ERROR "\"Quit\" did not end the program before the frame limit: ${out}\n${log}")
endif()
check_talk_log("${log}")

# The hall: its floor under the bottom band's place, the butler's face, shirt
# front and coat. The click at frame 140: the greeting's subtitle, in the
# speaker's blue on the black band, the only line that reaches x 400. The replies
# (line 5102 on the band's first row, 5103 on its second): the one under the
# pointer white (right of the pointer), the other in the link's blue. The
# answer after the click at frame 300: "Tres bien." (5104) leaves the first row
# black from x 100 on, the longer 5105 reaches x 440 to 500. The hall without
# the band once the talk is over, the butler still there; the journal opened
# with the key J, the talk's news in light grey on its first page.
set(hall_floor "150 90 40")
set(speaker "130 145 180")
set(lit "255 255 255")
set(butler "132|672,225|239 189 156" "132|672,270|247 247 239" "132|650,340|33 33 49")
set(greeting "139|2,598|${hall_floor}" "142-160|2,598|0 0 0" "142-160|398,482,418,502|${speaker}")
set(first_reply "90,482,160,500")
set(second_reply "90,503,230,520")
if(REPLY STREQUAL "yes")
  set(replies "292-299|${first_reply}|${lit}" "292-299|${second_reply}|${speaker}")
  set(said "305-330|20,482,80,500|${speaker}" "305-330|100,482,160,500|0 0 0")
else()
  set(replies "292-299|${second_reply}|${lit}" "292-299|${first_reply}|${speaker}")
  set(said "305-330|440,482,500,502|${speaker}")
endif()
set(after "372-392|2,598|${hall_floor}" "372-392|672,225|239 189 156" "405-420|60,222,400,250|210 210 210")
check_pixels("${butler};${greeting};${replies};${said};${after}" "${log}")

# The voices, each heard on its own (its pitch well above its neighbours' and
# held for a while) in the order of the talk: each line's pitch looked for from
# where the line before it was heard; the other answer's pitch not held after
# the question (the clock's ticks give single windows that stand out).
function(voice pitch from ratio at held)
  execute_process(COMMAND ${WAV_PROBE} ${STAGE}/mix.wav tone ${pitch} ${from} RESULT_VARIABLE wrc OUTPUT_VARIABLE heard)
  string(STRIP "${heard}" heard)
  message(STATUS "${pitch} Hz from ${from} s against its neighbours, when, and how long held: ${heard}")
  if(NOT wrc EQUAL 0 OR NOT heard MATCHES "^([0-9.]+) ([0-9.]+) ([0-9.]+)$")
    message(FATAL_ERROR "the recording cannot be read for ${pitch} Hz: ${heard}")
  endif()
  set(${ratio} ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(${at} ${CMAKE_MATCH_2} PARENT_SCOPE)
  set(${held} ${CMAKE_MATCH_3} PARENT_SCOPE)
endfunction()
set(since 0)
foreach(pitch 330 392 ${answer_pitch})
  voice(${pitch} ${since} ratio at held)
  if(ratio LESS 30 OR held LESS 0.3)
    message(FATAL_ERROR "the voice of ${pitch} Hz is not heard in the recording after ${since} s (${ratio} at ${at} s, held ${held} s)")
  endif()
  if(pitch EQUAL 392)
    set(question ${at})
  endif()
  set(since ${at})
endforeach()
voice(${other_pitch} ${question} ratio at held)
if(NOT held LESS 0.15)
  message(FATAL_ERROR "the other answer's voice (${other_pitch} Hz) is heard in the recording (${ratio} at ${at} s, held ${held} s)")
endif()

if(XVFB_RUN)
  play_in_window(500 log)
  check_talk_log("${log}")
endif()
file(REMOVE_RECURSE ${STAGE})
