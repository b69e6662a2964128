# The hall's view and the places it draws: MODE tilt rests the pointer on the
# bottom edge band (the view tilts down), then clicks the butler's legs where that
# view draws them, and his talk must begin; MODE still closes the journal in the
# bottom right corner and the load screen by its "Non" in the bottom band, the
# pointer left there each time, and the view must stay as it was until the
# pointer moves: the butler, clicked where the first view draws him, answers.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DPNG_PROBE=<png probe> -DCONFIG=<config.ini> -DDATA=<sample data>
#       -DSTAGE=<folder> -DINPUT=<input file> -DMODE=tilt|still [-DHARDWARE=1] -P ViewCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)
set(frames ${STAGE}/frames)
file(MAKE_DIRECTORY ${frames})
play_headless(out log)

# The butler's colours: his coat and legs, his shirt front, his face.
set(suit "33 33 49")
set(shirt "247 247 239")
set(face "239 189 156")
if(MODE STREQUAL "tilt")
  set(lines "sample: in the hall \\(visit 1\\)" "sample: Anselme is spoken to")
  expect_log_lines("${log}" "${lines}")
  # Before the tilt his face at the first view's place; tilted, his legs where the
  # click falls, in the frame before it.
  check_pixels("137|672,225|${face};171|660,210|${suit}" "${log}")
else()
  set(lines "sample: in the hall \\(visit 1\\)" "sample: the journal opens" "sample: journal closed"
      "sample: Load, the saved games" "sample: Anselme is spoken to")
  expect_log_lines("${log}" "${lines}")
  # The hall as the first view draws it, the butler's face and shirt front where
  # they were, after each screen closed with the pointer left in an edge band.
  check_pixels("228|672,225|${face};228|672,270|${shirt};298|672,225|${face};298|672,270|${shirt}" "${log}")
endif()
file(REMOVE_RECURSE ${STAGE})
