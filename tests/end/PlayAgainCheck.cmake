# A new game faces its chapter's first view, whatever the last game or a load left
# in the camera (the hall and the gallery are two scenes of one decor: one camera).
# The first run (INPUT) makes the profile and quits. The check writes a save of the
# gallery looking right with morvane_save_writer (SAVE_WRITER).
# The second run (INPUT2): "Play", the hall, its door: the gallery, turned right by
# the pointer in the right edge band; Escape, "Play": the hall shows the butler's
# face where the first game's hall did, and a click where the first view shows
# the door leads to the gallery. Then a load of the save (the gallery turned right),
# Escape, "Play": the same hall, the same door.
# A third run, its input written by the check, loads a second save of the gallery,
# without the view's records, from the main menu; then the first save (turned
# right), "Play", and the second save again: its gallery is seen as at its first
# load, from the new game's view, never from the turned one of the last game.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DPNG_PROBE=<png probe> -DPNG_COMPARE=<png compare> -DCONFIG=<config.ini>
#       -DDATA=<sample data> -DSTAGE=<folder> -DINPUT=<first input> -DINPUT2=<second input>
#       -DSAVE_WRITER=<morvane_save_writer> -P PlayAgainCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)
stage_from_archive(frames)
make_profiles(saves)
execute_process(COMMAND ${SAVE_WRITER} ${saves}/Save.001 "Galerie 1" "s:CurLevelFile=Lvl\\Manor.lvl" "s:CurLevel=Manor"
                        "s:CurDecor=Hall" "s:CurScene=Warp_2" "n:CurViewQuaternion0=0" "n:CurViewQuaternion1=0.38"
                        "n:CurViewQuaternion2=0" "n:CurViewQuaternion3=0.92" "n:nHallVisits=1" "n:nGalleryVisits=1"
                        "n:nChapitre=1"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the save could not be written: ${err}")
endif()

set(INPUT ${INPUT2})
file(REMOVE ${BIN}/report.log)
play_headless(out log MORVANE_FRAMES=1400 MORVANE_FRAME_MS=40)
expect_quit_before("${out}" 1400 "${log}")
set(hall "sample: in the hall \\(visit 1\\)" "sample: the door to the gallery \\(hall visit 1\\)"
    "sample: in the gallery \\(visit 1\\)")
expect_log_lines("${log}" "sample: Play, the manor is loading;${hall};sample: Escape, back to the menu;sample: Play, the manor is loading;${hall};sample: Load, the saved games;sample: loaded slot 1 \\(Manor, Warp_2\\);sample: the gallery entered by a load, no visit;sample: Escape, back to the menu;sample: Play, the manor is loading;${hall};sample: Quit")
# The butler's face where the first view shows it: the first game's hall, the
# hall of the new game over the turned gallery, and over the load. The gallery
# turned: the colour at that point changed.
set(face "239 189 156")
check_pixels("170|672,225|${face};335|672,225|173 59 170;425|672,225|103 170 190;585|672,225|${face};1105|672,225|${face}" "${log}")

# The save without the view, loaded from the main menu and after a game turned.
execute_process(COMMAND ${SAVE_WRITER} ${saves}/Save.002 "Galerie 2" "s:CurLevelFile=Lvl\\Manor.lvl" "s:CurLevel=Manor"
                        "s:CurDecor=Hall" "s:CurScene=Warp_2" "n:nHallVisits=1" "n:nGalleryVisits=1" "n:nChapitre=1"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the save without a view could not be written: ${err}")
endif()
set(session "# written by PlayAgainCheck.cmake\n25 move 400 151\n27 down left\n28 up left\n")
set(frame 31)
# "Load", the line of the slot (1 or 2), the first button; the gallery's time to come.
macro(load_slot y)
  click(520 268 9)
  click(140 ${y} 8)
  click(175 573 200)
endmacro()
load_slot(169)
set(first_load ${frame})
key(escape 15)
load_slot(150)
key(escape 15)
click(296 352 10)
key(space 150)
key(escape 15)
load_slot(169)
set(second_load ${frame})
key(escape 15)
click(296 436 20)
set(INPUT ${STAGE}/play-again-3.input)
file(WRITE ${INPUT} "${session}")
file(REMOVE_RECURSE ${frames})
file(MAKE_DIRECTORY ${frames})
file(REMOVE ${BIN}/report.log)
play_headless(out log MORVANE_FRAMES=${frame} MORVANE_FRAME_MS=40 MORVANE_CAPTURE_FRAMES=${first_load},${second_load})
expect_quit_before("${out}" ${frame} "${log}")
set(second "sample: loaded slot 2 \\(Manor, Warp_2\\)")
expect_log_lines("${log}" "${second};sample: loaded slot 1 \\(Manor, Warp_2\\);sample: Play, the manor is loading;${second}")
expect_frames_alike(${first_load} ${second_load} 50 "the save without a view gives another view after a turned game")
file(REMOVE_RECURSE ${STAGE})
