# A game saved from the in-game menu (INPUT) and loaded in a second run (INPUT2)
# beside a broken save: the broken one refused with one error line, the good one
# bringing back the scene, its view, the journal and the inventory. The save is
# dated by the replay clock. With XVFB_RUN, both runs again in a window.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DPNG_PROBE=<png probe> -DCONFIG=<config.ini> -DDATA=<sample data>
#       -DSTAGE=<folder> -DINPUT=<first input> -DINPUT2=<second input> [-DXVFB_RUN=<xvfb-run>]
#       -P SaveCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)
foreach(kind Scp Lvl Txt Spr)
  file(REMOVE_RECURSE ${STAGE}/Datas/CMN/CMN/${kind})
endforeach()
set(saves ${STAGE}/Users/Profile1)
# The broken save's line, and the same as a pattern of the log's lines.
set(broken_line "Erreur ( LoadScreenInterface \\ Load ) : la sauvegarde 2 est inutilisable !")
string(REGEX REPLACE "([()\\])" "\\\\\\1" broken_pattern "${broken_line}")

# Log lines of each run, in the order they must come.
set(lines_1 "sample: profile Profile1, player Joueur 1" "sample: Play, the manor is loading"
    "sample: in the gallery \\(visit 1\\)" "sample: the gallery is news in the journal"
    "sample: the bronze key is in the inventory" "sample: the key is news in the journal" "sample: the journal opens"
    "sample: journal closed" "sample: Escape, back to the menu" "sample: Save, the save list"
    "sample: the save list opens" "sample: saved in slot 1" "sample: Escape, back to the menu" "sample: Quit" "Exit : ")
# The load returns to the gallery, which is no visit. Saved again, the game keeps the
# hall's first visit.
set(lines_2 "sample: profile Profile1, player Joueur 1" "sample: Load, the saved games" "${broken_pattern}"
    "sample: loaded slot 1 \\(Manor, Warp_2\\)" "sample: the gallery entered by a load, no visit"
    "sample: the key is no longer on the gallery's floor" "sample: the journal opens" "sample: journal, Previous"
    "sample: journal, Next" "sample: journal closed" "sample: Escape, back to the menu" "sample: Save, the save list"
    "sample: saved in slot [0-9]" "sample: Escape, back to the menu" "sample: Quit" "Exit : ")

# One run of the program (through the launcher when one is given): its exit code
# must be 0 and "Quit" must have ended it; sets <result> to its log and run_output
# to what it printed in the caller.
function(run_once input environment launcher result)
  file(REMOVE ${BIN}/report.log)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} MORVANE_INPUT=${input} ${launcher} ${BIN}/${name}
                  WORKING_DIRECTORY ${BIN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${run_bound})
  file(READ ${BIN}/report.log log)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${input}: exit code ${rc}\n${out}\n${err}\n${log}")
  endif()
  if(NOT out MATCHES "for ([0-9]+) frames at 800 x 600" OR CMAKE_MATCH_1 GREATER_EQUAL 600)
    message(FATAL_ERROR "${input}: \"Quit\" did not end the program: ${out}\n${log}")
  endif()
  set(${result} "${log}" PARENT_SCOPE)
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# The run's lines in order, and no error line but the broken save's in the second.
function(check_log log run)
  expect_lines_in_order("${log}" "run ${run}: " ${lines_${run}})
  set(others "${log}")
  if(run EQUAL 2)
    string(REPLACE "${broken_line}" "" others "${log}")
  endif()
  first_error_line("${others}" error)
  if(error)
    message(FATAL_ERROR "run ${run}: an error line in the log: ${error}\n${log}")
  endif()
  if(run EQUAL 2)
    expect_said_times("${log}" "Erreur[^\n]*" 1 "run 2: error lines (the broken save's one alone) ")
  endif()
endfunction()

# The broken second save: its header stops in the middle.
function(write_broken_save)
  if(NOT EXISTS ${saves}/Save.001)
    message(FATAL_ERROR "the first run wrote no save into slot 1")
  endif()
  file(READ ${saves}/Save.001 head LIMIT 4 HEX)
  if(NOT head STREQUAL "53415601")
    message(FATAL_ERROR "slot 1 is not a save file: ${head}")
  endif()
  if(EXISTS ${saves}/Save.002)
    message(FATAL_ERROR "the first run wrote more than one save")
  endif()
  file(WRITE ${saves}/Save.002 "SAV broken")
endfunction()

# The first save's description (its line in the save lists: the place where it was
# made, the gallery, and the date without seconds) and its date: a replay's date is
# 1 January 2000 from the replay clock's start, whatever the wall clock says, so the
# save and the save list are the same in every run.
set(replay_description "Galerie 01/01/2000 00:00")
set(replay_date "01/01/2000 00:00:20")
function(expect_replay_date)
  file(READ ${saves}/Save.001 bytes LIMIT 128 HEX)
  string(TOLOWER "${bytes}" bytes)
  string(HEX "${replay_description}" description)
  string(HEX "${replay_date}" date)
  # After "SAV", the version and the count: the description's length (24) and bytes,
  # the date's length (19) and bytes, the thumbnail's width (200).
  if(NOT bytes MATCHES "^53415601........18000000${description}13000000${date}c8000000")
    message(FATAL_ERROR "the save is not \"${replay_description}\" dated ${replay_date}: ${bytes}")
  endif()
endfunction()

set(headless MORVANE_HEADLESS=1 MORVANE_FRAMES=600)
set(frames_1 ${STAGE}/frames-1)
set(frames_2 ${STAGE}/frames-2)
file(MAKE_DIRECTORY ${frames_1} ${frames_2})
run_once(${INPUT} "${headless};MORVANE_CAPTURE=${frames_1}" "" log)
check_log("${log}" 1)
expect_replay_date()
# The save of a game started by Play holds every name the sample registers: the
# chapter (a number record of 1) and what the player has done, each of its type.
file(READ ${saves}/Save.001 bytes HEX)
string(HEX "nChapitre" chapter_name)
if(NOT bytes MATCHES "0109000000${chapter_name}0000803f")
  message(FATAL_ERROR "the save of a game started by Play holds no chapter 1 (nChapitre)")
endif()
set(any_length "[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]")
foreach(record 01:nHallVisits 01:bSerpentBeaten 01:bKeyTaken 01:bNicheFound 01:bLabySolved
               02:sPuzzleLabyClonePosition 01:nPuzzleLabyMaiaPosition 01:bCrypteSolved 01:bBarAside
               01:bMedaillonGiven 01:nGalleryVisits)
  string(REGEX MATCH "^(..):(.*)$" record "${record}")
  string(HEX "${CMAKE_MATCH_2}" record_name)
  if(NOT bytes MATCHES "${CMAKE_MATCH_1}${any_length}${record_name}")
    message(FATAL_ERROR "the save of a game started by Play holds no record ${record}")
  endif()
endforeach()
write_broken_save()
run_once(${INPUT2} "${headless};MORVANE_CAPTURE=${frames_2}" "" log)
check_log("${log}" 2)
# The save made after the load: the number record nHallVisits (type 1, its name's
# length and name, a 32-bit float) holds the hall's one visit of the first run,
# which the load of a save made in the gallery brought back.
string(REGEX MATCH "sample: saved in slot ([0-9])" saved "${log}")
file(READ ${saves}/Save.00${CMAKE_MATCH_1} bytes HEX)
string(HEX "nHallVisits" visits_name)
if(NOT bytes MATCHES "010b000000${visits_name}([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])")
  message(FATAL_ERROR "the save made after the load holds no record nHallVisits")
elseif(NOT CMAKE_MATCH_1 STREQUAL "0000803f")
  message(FATAL_ERROR "the save made after the load counts the hall's visits as ${CMAKE_MATCH_1} (a float), not 1")
endif()

# The colour of one point of a frame of a run, as "red green blue".
function(colour_at run frame x y result)
  set(frames ${frames_${run}})
  probe_frame(${frame} "${x};${y}" "0 0 0" matched seen)
  string(REGEX REPLACE "^800 600 " "" seen "${seen}")
  set(${result} "${seen}" PARENT_SCOPE)
endfunction()

# A point ("x,y") of a frame of a run must show the colour (within 12): a fatal
# error headed by <what> otherwise.
function(expect_colour run frame point colour what)
  string(REPLACE "," ";" point "${point}")
  list(GET point 0 x)
  list(GET point 1 y)
  colour_at(${run} ${frame} ${x} ${y} seen)
  colours_close("${seen}" "${colour}" "1;2;3" close)
  if(NOT close)
    message(FATAL_ERROR "${what} at ${x},${y} (run ${run}, frame ${frame}) is ${seen}, not ${colour}")
  endif()
endfunction()


# The load-game screen (second run): the broken save's line (frame 47) shows the
# dark red field right of the list (336,150 to 535,299), the first save's line
# (frame 66) its thumbnail there.
set(unusable "128 24 24")
foreach(point "336,150" "535,299" "436,225")
  expect_colour(2 47 ${point} "${unusable}" "the broken save's field")
endforeach()
# Its background is the crypt's stone alone: neither the crypt's name nor its
# right eye (which the crypt draws itself).
foreach(point "310,122" "589,66")
  expect_colour(2 47 ${point} "70 64 56" "the load-game screen's stone")
endforeach()

# The scene as the first run left it before Escape (its frames 270 to 279, the view
# still at rest), against the loaded one (second run, frame 110), at points around
# the centre (the pointer stands in the middle): all of them alike in one of those
# frames. The thumbnail is that picture at a quarter of its size, before the
# gallery's red light lights the screen: green and blue alike at the same points.
set(view_points "380,280" "450,150" "480,170" "350,330" "450,330" "300,200")
set(loaded "")
foreach(point IN LISTS view_points)
  string(REPLACE "," ";" point "${point}")
  list(GET point 0 x)
  list(GET point 1 y)
  colour_at(2 110 ${x} ${y} seen)
  list(APPEND loaded "${seen}")
endforeach()
set(alike FALSE)
set(seen_all "")
foreach(frame RANGE 270 279)
  set(all TRUE)
  set(index 0)
  foreach(point IN LISTS view_points)
    string(REPLACE "," ";" point "${point}")
    list(GET point 0 x)
    list(GET point 1 y)
    colour_at(1 ${frame} ${x} ${y} before)
    list(GET loaded ${index} after)
    colours_close("${before}" "${after}" "1;2;3" close)
    if(NOT close)
      set(all FALSE)
      list(APPEND seen_all "frame ${frame} at ${x},${y}: ${before}, loaded ${after}")
      break()
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  if(all)
    set(alike TRUE)
    break()
  endif()
endforeach()
if(NOT alike)
  string(REPLACE ";" "\n" seen_all "${seen_all}")
  message(FATAL_ERROR "the loaded gallery is not seen as it was saved:\n${seen_all}")
endif()
# Each thumbnail pixel stands for a block of 4 x 4 of the screen: it must be like
# one of the loaded scene's pixels around that block's place (an edge may fall
# inside the block).
foreach(point IN LISTS view_points)
  string(REPLACE "," ";" point "${point}")
  list(GET point 0 x)
  list(GET point 1 y)
  math(EXPR tx "336 + ${x} / 4")
  math(EXPR ty "150 + ${y} / 4")
  colour_at(2 66 ${tx} ${ty} thumbnail)
  set(like FALSE)
  set(around "")
  foreach(dy -4 0 4)
    foreach(dx -4 0 4)
      math(EXPR sx "${x} + ${dx}")
      math(EXPR sy "${y} + ${dy}")
      colour_at(2 110 ${sx} ${sy} scene)
      list(APPEND around "${scene}")
      colours_close("${thumbnail}" "${scene}" "2;3" close)
      if(close)
        set(like TRUE)
      endif()
    endforeach()
  endforeach()
  if(NOT like)
    message(FATAL_ERROR "the thumbnail at ${tx},${ty} is ${thumbnail}, the saved scene around ${x},${y}: ${around}")
  endif()
endforeach()

# The journal: the same page in both runs (first run frame 240, second run frame
# 145): the news text, and the two marks on the right-hand page, the second being
# the gallery's news (in the gallery's red light).
set(mark "255 170 110")
foreach(point "458,320" "484,320" "100,238" "700,420")
  string(REPLACE "," ";" xy "${point}")
  list(GET xy 0 x)
  list(GET xy 1 y)
  colour_at(1 240 ${x} ${y} before)
  expect_colour(2 145 ${point} "${before}" "the journal after the load, as before the save,")
endforeach()
expect_colour(2 145 "484,320" "${mark}" "the journal's mark for the gallery's news")
# Its back button turns to the first page (one mark: frame 175), its forward
# button to the second again (frame 200); the page's own colour where the next
# mark would stand.
set(page "160 72 46")
expect_colour(2 175 "458,320" "${mark}" "the journal's first page, its mark,")
expect_colour(2 175 "484,320" "${page}" "the journal's first page, no second mark,")
expect_colour(2 200 "484,320" "${mark}" "the journal's second page again, its second mark,")
expect_colour(2 200 "510,320" "${page}" "the journal's second page again, no third mark,")

# The key: on the gallery's floor in the first run (its dark flagstone, frame
# 165), the floor bare once it is clicked (the gallery's face ahead in its red
# light, frame 172); after the load the tool bar slid in shows it in its first
# slot (the key's night-blue tile, reddened: frame 280).
expect_colour(1 165 "570,465" "113 33 16" "the key on the gallery's floor")
expect_colour(1 172 "570,465" "174 60 170" "the gallery's floor once the key is taken")
expect_colour(2 280 "90,525" "97 49 132" "the key in the tool bar's first slot after the load")

if(XVFB_RUN)
  file(GLOB made ${saves}/Save.00[1-9])
  file(REMOVE ${made})
  set(window --unset=MORVANE_HEADLESS --unset=SDL_VIDEODRIVER MORVANE_FRAMES=600 MORVANE_FRAME_MS=40
      ASAN_OPTIONS=detect_leaks=0)
  set(launcher ${XVFB_RUN} -a -s "-screen 0 1024x768x24")
  run_once(${INPUT} "${window}" "${launcher}" log)
  set(first_output "${run_output}")
  check_log("${log}" 1)
  expect_replay_date()
  write_broken_save()
  run_once(${INPUT2} "${window}" "${launcher}" log)
  check_log("${log}" 2)
  foreach(out IN ITEMS "${first_output}" "${run_output}")
    if(NOT out MATCHES "at 800 x 600 in a window \\(x11\\)")
      message(FATAL_ERROR "not in a window: ${out}")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE ${STAGE})
