# A save that fails is told to the player where they asked for it: the save list
# stays open with a line that says so, and the slot's old save is kept whole.
# The first run (INPUT) makes the profile and quits. The check writes a save of
# the gallery into slot 1 with morvane_save_writer (SAVE_WRITER). Then five
# sessions, each written by the check: "Play", Escape, "Save", the list's first
# line, the list's "Save", Escape, "Quit". The first saves over slot 1 (the list
# closes, the game shows). The others fail: the disc full (every write fails), a
# folder that takes no file (the temporary file cannot be made), a folder in the
# way of the temporary name, and a save over the bound a load reads (the root
# script holds a registered text of 17 MiB). Each failing session says the
# failure in its log, keeps slot 1 byte for byte with no temporary file left,
# and shows the list with the failure's line: its frame after "Save" differs
# from the working save's. The line is read whole: the working save's run has
# the list made with it from the start (its script staged so), the sentence laid
# out at once, and each failing frame shows that sentence in the line's part of
# the screen (right of the list, between the thumbnail and the buttons) cell for
# cell, ink in each of its two lines, and nothing of it on the list's frame.
# Escape then closes the list as its "Retour" does.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DPNG_COMPARE=<png compare> -DCONFIG=<config.ini> -DDATA=<sample data>
#       -DSTAGE=<folder> -DINPUT=<first input> -DSAVE_WRITER=<morvane_save_writer> [-DHARDWARE=1]
#       -P SaveFailCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
set(frames "")
stage_from_tree()
set(root ${STAGE}/Datas/CMN/CMN/Scp/Global.scp)
file(READ ${root} root_script)
make_profiles(saves)
set(slot_1 ${saves}/Save.001)
execute_process(COMMAND ${SAVE_WRITER} ${slot_1} "Galerie 1" "s:CurLevelFile=Lvl\\Manor.lvl" "s:CurLevel=Manor"
                        "s:CurDecor=Hall" "s:CurScene=Warp_2" "n:nHallVisits=1" "n:nGalleryVisits=1" "n:nChapitre=1"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the save could not be written: ${err}")
endif()

# The session: the profile, "Play" (the space bar skips the opening movie),
# Escape, "Save" (the list slides in), its first line, then the list's "Save";
# <before> is the frame before that press, <after> one after it.
set(session "# written by SaveFailCheck.cmake\n25 move 400 151\n27 down left\n28 up left\n")
set(frame 31)
click(296 352 10)
key(space 150)
key(escape 15)
click(290 265 170)
click(140 30 20)
math(EXPR before "${frame} - 1")
click(455 284 40)
math(EXPR after "${frame} - 5")
key(escape 20)
click(296 436 20)
set(limit ${frame})
set(INPUT ${STAGE}/play-save-fail.input)
file(WRITE ${INPUT} "${session}")

# One session, its frames <before> and <after> into frames-<what>; sets <log>.
function(play_save what log)
  set(frames ${STAGE}/frames-${what})
  file(MAKE_DIRECTORY ${frames})
  file(REMOVE ${BIN}/report.log)
  play_headless(out said MORVANE_FRAMES=${limit} MORVANE_FRAME_MS=40 MORVANE_CAPTURE_FRAMES=${before},${after} ${ARGN})
  expect_quit_before("${out}" ${limit} "${said}")
  set(${log} "${said}" PARENT_SCOPE)
endfunction()
# How many cells of 4 x 4 pixels differ by more than 24 between two captured
# frames (run:frame) over a box.
function(cells_apart first second box result)
  string(REPLACE ":" ";" first "${first}")
  string(REPLACE ":" ";" second "${second}")
  set(files "")
  foreach(shot first second)
    list(GET ${shot} 0 run)
    list(GET ${shot} 1 number)
    set(frames ${STAGE}/frames-${run})
    frame_file(${number} file)
    list(APPEND files ${file})
  endforeach()
  execute_process(COMMAND ${PNG_COMPARE} ${files} ${box} 24 4 RESULT_VARIABLE rc OUTPUT_VARIABLE figures)
  if(NOT rc EQUAL 0 OR NOT figures MATCHES "^[0-9.]+ [0-9]+ ([0-9]+) [0-9]+")
    message(FATAL_ERROR "the frames ${first} and ${second} could not be compared: ${figures}")
  endif()
  set(${result} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)

set(list_lines "sample: Play, the manor is loading" "sample: Escape, back to the menu" "sample: Save, the save list"
    "sample: the save list opens")
# The working save's list is made with the failure's line (string 5205) in it.
set(menus ${STAGE}/Datas/CMN/CMN/Scp/Menus.scp)
replace_in_staged(${menus} "\"Tsave -1 " "\"Tsave 5205 " menus_script)
play_save(works log)
file(WRITE ${menus} "${menus_script}")
expect_log_lines("${log}" "${list_lines};sample: saved in slot 1;sample: Escape, back to the menu;sample: Quit;Exit : ")
file(SHA256 ${slot_1} old)

# The failure's line's part of the screen, each of its two lines, and the list's
# frame and inside beside it; the part and the list beside it together.
set(said_box "384,190,799,262")
set(line_boxes "384,198,799,214" "384,215,799,233")
set(list_edge "300,190,383,262")
set(around "300,190,799,262")
set(screen "0,0,799,599")
set(failed "Erreur \\( MenusInterface \\\\ Save \\) : sauvegarde 1 impossible !")
foreach(way full blocked in-the-way too-large)
  set(environment "")
  if(way STREQUAL "full")
    set(environment MORVANE_FAULT=always:fileops::Write)
  elseif(way STREQUAL "blocked")
    set(environment MORVANE_FAULT=always:fileops::BeginReplace)
  elseif(way STREQUAL "in-the-way")
    file(MAKE_DIRECTORY ${slot_1}.part)
  else()
    file(WRITE ${root} "${root_script}\nsHuge = strrep(\"x\", 17825792)\nAddVariableSav(\"sHuge\")\n")
  endif()
  play_save(${way} log ${environment})
  expect_lines_in_order("${log}" "${way}: " ${list_lines} "Erreur\\( CSaveManager \\\\ WriteFile \\) : " "${failed}"
      "sample: the save failed, said on the save list" "sample: the save list closed, back to the menu"
      "sample: Quit" "Exit : ")
  expect_errors_only("${way}: " "${log}" "Erreur\\( CSaveManager \\\\ WriteFile \\) : " "${failed}")
  if(log MATCHES "sample: saved in slot")
    message(FATAL_ERROR "${way}: the failed save was told as saved:\n${log}")
  endif()
  file(SHA256 ${slot_1} now)
  if(NOT now STREQUAL old)
    message(FATAL_ERROR "${way}: the failed save changed slot 1")
  endif()
  file(REMOVE_RECURSE ${slot_1}.part)
  file(GLOB left ${saves}/*.part)
  if(left)
    message(FATAL_ERROR "${way}: a temporary file was left: ${left}")
  endif()
  file(WRITE ${root} "${root_script}")
  # Shown to the player: not the working save's frame, and the line on the list.
  cells_apart(${way}:${after} works:${after} ${screen} apart)
  if(apart LESS 1000)
    message(FATAL_ERROR "${way}: the frame after the failed save is the working save's (${apart} cells apart)")
  endif()
  cells_apart(${way}:${after} ${way}:${before} ${said_box} said)
  if(said LESS 20)
    message(FATAL_ERROR "${way}: the list does not say the failure (${said} cells of its place changed)")
  endif()
  foreach(line_box IN LISTS line_boxes)
    cells_apart(${way}:${after} ${way}:${before} ${line_box} inked)
    if(inked LESS 20)
      message(FATAL_ERROR "${way}: the failure's line in ${line_box} is not drawn (${inked} cells changed)")
    endif()
  endforeach()
  cells_apart(${way}:${after} works:${before} ${around} unlike)
  if(unlike GREATER 0)
    message(FATAL_ERROR "${way}: the failure's line is not the whole sentence as laid out at once "
                        "(${unlike} cells of ${around} apart)")
  endif()
  cells_apart(${way}:${after} ${way}:${before} ${list_edge} over)
  if(over GREATER 0)
    message(FATAL_ERROR "${way}: the failure's line is drawn over the list (${over} cells of ${list_edge} changed)")
  endif()
endforeach()
file(REMOVE_RECURSE ${STAGE})
