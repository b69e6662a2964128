# A save that lost one of the values the sample decides together loads a game the
# player can see and finish (with HARDWARE=1 in hardware mode).
# The first run (INPUT) makes the profile and quits. The check then writes its
# saves with morvane_save_writer (SAVE_WRITER) and plays a session it writes.
# PART=view: eight saves of the gallery turned right (0, 0.433, 0, 0.901), each
# without one of the view's eight names (slot 1 without the first, ...). Each is
# loaded from the menu: the view's names go together, so the gallery is seen from
# the level's view, its walls, niche and door where a new game's first visit
# shows them, and the log names the lost name. After the save without
# CurViewQuaternion3 is loaded again, "Save" (a new slot) and that save loaded:
# the same picture.
# PART=key: a save of the study, its bar aside and the key taken (bKeyTaken 1),
# without the key's inventory record. Loaded from the main menu, the key is in the
# inventory and the log says so; from the tool bar onto the study's door, it opens
# the door and the chapter ends.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DPNG_PROBE=<png probe> -DPNG_COMPARE=<png compare> -DCONFIG=<config.ini>
#       -DDATA=<sample data> -DSTAGE=<folder> -DINPUT=<first input> -DSAVE_WRITER=<morvane_save_writer>
#       -DPART=<view or key> [-DHARDWARE=1] -P TogetherCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)
stage_from_archive(frames_folder)
# The profile's run and the key's session capture no frame.
set(frames "")
make_profiles(saves)

set(manor "s:CurLevelFile=Lvl\\Manor.lvl" "s:CurLevel=Manor" "s:CurDecor=Hall" "n:nChapitre=1" "n:nHallVisits=1"
    "n:nGalleryVisits=1")
function(write_save slot)
  execute_process(COMMAND ${SAVE_WRITER} ${saves}/Save.00${slot} "Lieu ${slot}" ${ARGN}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "save ${slot} could not be written: ${err}")
  endif()
endfunction()
set(session "# written by TogetherCheck.cmake\n25 move 400 151\n27 down left\n28 up left\n")
set(frame 31)
# "Load" on the menu, the slot's line, the list's first button, the place's time
# to come: <at> becomes the frame then.
macro(load_slot slot at)
  click(520 268 9)
  math(EXPR y "150 + 19 * (${slot} - 1)")
  click(140 ${y} 8)
  click(175 573 140)
  set(${at} ${frame})
endmacro()
macro(play_session limit)
  set(INPUT ${STAGE}/play-together.input)
  file(WRITE ${INPUT} "${session}")
  file(REMOVE ${BIN}/report.log)
  play_headless(out log MORVANE_FRAMES=${limit} MORVANE_FRAME_MS=40 ${ARGN})
endmacro()
# The error lines a run may have: none but the load's own lines, which are no errors.
function(expect_no_error what log)
  first_error_line("${log}" error)
  if(error)
    message(FATAL_ERROR "${what}an error line: ${error}\n${log}")
  endif()
endfunction()

if(PART STREQUAL "view")
  set(view "n:CurViewQuaternion0=0" "n:CurViewQuaternion1=0.433" "n:CurViewQuaternion2=0"
      "n:CurViewQuaternion3=0.901" "n:CurViewTranslation0=0" "n:CurViewTranslation1=0" "n:CurViewTranslation2=0"
      "n:CurViewFOV=1.0471976")
  set(captured "")
  foreach(slot RANGE 1 8)
    set(records ${view})
    math(EXPR lost "${slot} - 1")
    list(GET view ${lost} lost_record)
    string(REGEX REPLACE "^n:([A-Za-z0-9]+)=.*" "\\1" lost_${slot} "${lost_record}")
    list(REMOVE_AT records ${lost})
    write_save(${slot} ${manor} "s:CurScene=Warp_2" ${records})
    load_slot(${slot} first_${slot})
    key(escape 15)
    list(APPEND captured ${first_${slot}})
  endforeach()
  # After the save without CurViewQuaternion3 (slot 4): "Save" and the list's
  # "Save" (a new line, slot 9), and slot 9 loaded over the game.
  load_slot(4 again)
  key(escape 15)
  click(290 265 150)
  click(455 284 60)
  key(escape 15)
  load_slot(9 saved)
  key(escape 15)
  list(APPEND captured ${saved})
  click(296 436 20)
  list(JOIN captured "," captured)
  set(frames ${frames_folder})
  play_session(${frame} MORVANE_CAPTURE_FRAMES=${captured})
  expect_quit_before("${out}" ${frame} "${log}")
  expect_no_error("" "${log}")
  # The gallery's faces in its red light where a new game's first visit shows them:
  # the niche's hollow and frame, the door to the study's frame, the wall ahead.
  set(ahead "174 60 170")
  foreach(slot RANGE 1 8)
    set(said "Chargement : la sauvegarde ne donne pas ${lost_${slot}}, qui va avec [^\n]* : aucune n'est reprise")
    expect_lines_in_order("${log}" "slot ${slot}: " "${said}" "sample: loaded slot ${slot} \\(Manor, Warp_2\\)")
    # Slot 4 is loaded twice.
    set(times 1)
    if(slot EQUAL 4)
      set(times 2)
    endif()
    expect_said_times("${log}" "ne donne pas ${lost_${slot}}, qui va avec" ${times} "slot ${slot}, the lost name said: ")
    check_pixels("${first_${slot}}|130,300|137 39 113;${first_${slot}}|130,251|105 19 58;${first_${slot}}|650,251|105 19 58;${first_${slot}}|650,300|${ahead}" "slot ${slot}:\n${log}")
  endforeach()
  # The save made after it loads the same picture, with the whole view.
  expect_lines_in_order("${log}" "the next save: " "sample: loaded slot 4 " "sample: saved in slot 9"
      "sample: loaded slot 9 \\(Manor, Warp_2\\)")
  expect_frames_alike(${first_4} ${saved} 50 "the save made after the load shows another picture")
elseif(PART STREQUAL "key")
  write_save(1 ${manor} "s:CurScene=Warp_3" "n:bKeyTaken=1" "n:bCrypteSolved=1" "n:bBarAside=1")
  load_slot(1 loaded)
  # The tool bar in, the key from its first slot into the hand, dropped on the door.
  math(EXPR down "${frame} + 2")
  math(EXPR up "${frame} + 3")
  string(APPEND session "${frame} move 400 300\n${down} down right\n${up} up right\n")
  math(EXPR frame "${frame} + 50")
  click(98 525 50)
  click(400 300 100)
  play_session(${frame})
  expect_no_error("" "${log}")
  expect_lines_in_order("${log}" ""
      "Chargement : la sauvegarde ne donne pas l'objet Cle de l'inventaire, que bKeyTaken 1 dit l[^ ]* : il y est remis"
      "sample: loaded slot 1 \\(Manor, Warp_3\\)" "sample: the key opens the study's door" "sample: the chapter ends, the credits roll")
else()
  message(FATAL_ERROR "PART is view or key, not \"${PART}\"")
endif()
file(REMOVE_RECURSE ${STAGE})
