# A game of its own that registers names late (tests/end/games/late/: each file
# follows the sample's script of its name in the stage): the hall's script
# registers a number and a text as the level is read, the gallery's the text
# again, the hall and the study a number each as the player comes in, each with
# its start value, the root script leaving them nil for a new game.
# The first run (INPUT) makes the profile and quits. The check then writes seven
# saves (the gallery, the key in the inventory): slot 1 whole, slot 2 with the
# hall's number as a text, slot 3 with the text as a number, slot 4 with records
# for the engine's own names (Log, RestaureWarpState, bGameLoad,
# IsSceneVisit), slot 5 with the key's record renamed (bKeyTaoen), slot 6 with
# the study's number, slot 7 without the key's record (a root name). Five runs
# follow, one for slots 2 to 5 and 7, each with its input written by the check:
# that save loaded from the main menu before any game, "Play" (the hall: nothing
# of the load in the new game), the save again over the new game, the good one,
# the save again over that loaded game, the good one. Each load of one file
# gives the same game: the wrong type is not taken (the start value), the
# engine's names are not set (after slot 4, Escape, "Load", "Play" and "Quit"
# act). A name the load does not set is said with its value; the key's lost
# record takes its start value, but the key in the inventory is the key taken
# (the sample ties them): never on the floor too. The run of slot 2 also loads
# slots 4 and 5 over a game. One run loads slot 6, saves over slot 1
# before the study, loads that save and goes to the study.
# Two more runs save a text of 17 MiB over slot 1 (refused, the save kept whole and
# loading after it) and one of 15 MiB (saved and loaded whole).
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DCONFIG=<config.ini> -DDATA=<sample data> -DSTAGE=<folder> -DINPUT=<first input>
#       -DSAVE_WRITER=<morvane_save_writer> -DGAME=<the game's scripts> -P LateCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
set(frames "")
stage_from_tree()
set(scripts ${STAGE}/Datas/CMN/CMN/Scp)
foreach(script Global Warp_1 Warp_2 Warp_3 Interface MenusInterface)
  file(READ ${GAME}/${script}.scp own)
  file(APPEND ${scripts}/${script}.scp "${own}")
endforeach()
file(READ ${scripts}/Global.scp global)
make_profiles(saves)

# The sample's names with their good values, then the late ones.
set(good "s:CurLevelFile=Lvl\\Manor.lvl" "s:CurLevel=Manor" "s:CurDecor=Hall" "s:CurScene=Warp_2"
    "n:nGalleryVisits=1" "n:nChapitre=1" "n:nHallVisits=1" "n:bSerpentBeaten=0" "n:bLabySolved=0"
    "n:bCrypteSolved=0" "n:bBarAside=0" "n:nPuzzleLabyMaiaPosition=0" "s:sPuzzleLabyClonePosition="
    "n:bNicheFound=0" "n:bMedaillonGiven=0")
set(save_1 ${good} "n:bKeyTaken=1" "n:nLateHall=3" "s:sLateDeux=trois" "n:nLateVisit=7")
set(save_2 ${good} "n:bKeyTaken=1" "s:nLateHall=trois" "s:sLateDeux=trois" "n:nLateVisit=7")
set(save_3 ${good} "n:bKeyTaken=1" "n:nLateHall=3" "n:sLateDeux=3" "n:nLateVisit=7")
set(save_4 ${save_1} "s:Log=x" "n:RestaureWarpState=2" "n:bGameLoad=1" "n:IsSceneVisit=2")
set(save_5 ${good} "n:bKeyTaoen=1" "n:nLateHall=3" "s:sLateDeux=trois" "n:nLateVisit=7")
set(save_6 ${save_1} "n:nLateStudy=5")
set(save_7 ${good} "n:nLateHall=3" "s:sLateDeux=trois" "n:nLateVisit=7")
function(write_save slot)
  execute_process(COMMAND ${SAVE_WRITER} ${saves}/Save.00${slot} "Lieu ${slot}" ${save_${slot}} "i:Cle"
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "save ${slot} could not be written: ${err}")
  endif()
endfunction()
foreach(slot RANGE 1 7)
  write_save(${slot})
endforeach()
# What the gallery tells after each save's load, at every moment.
set(told_1 "nLateHall number 3, sLateDeux string trois, bKeyTaken 1")
set(told_2 "nLateHall number 0, sLateDeux string trois, bKeyTaken 1")
set(told_3 "nLateHall number 3, sLateDeux string deux, bKeyTaken 1")
set(told_4 "${told_1}")
set(told_5 "${told_1}")
set(told_7 "${told_1}")
set(new_game "late: the hall: nLateHall number 0, sLateDeux string deux, bKeyTaken 0, sLong 0, nLateVisit number 0")

# "Load" on the main page, the slot's line and the first button, the gallery's
# time to come; then Escape to the menu.
macro(load_slot slot)
  click(520 268 9)
  math(EXPR y "150 + 19 * (${slot} - 1)")
  click(140 ${y} 8)
  click(175 573 140)
  key(escape 15)
endmacro()
macro(play_new_game)
  click(296 352 10)
  key(space 150)
  key(escape 15)
endmacro()
macro(play_session limit)
  set(INPUT ${STAGE}/play-late.input)
  file(WRITE ${INPUT} "${session}")
  file(REMOVE ${BIN}/report.log)
  play_headless(out log MORVANE_FRAMES=${limit} MORVANE_FRAME_MS=40)
  expect_quit_before("${out}" ${limit} "${log}")
endmacro()
# The error lines a run may have: the names not taken for their type, a scene that
# registers a name registered already, and those given.
function(expect_only_errors what log)
  set(allowed "Erreur\\( CSaveManager \\\\ Load \\) : (nLateHall|sLateDeux) est d'un autre type"
      "Erreur \\( CScriptFunction \\\\ AddVariableSav \\) : Erreur add variable" ${ARGN})
  expect_errors_only("${what}" "${log}" ${allowed})
endfunction()

foreach(first 2 3 4 5 7)
  set(session "# written by LateCheck.cmake\n25 move 400 151\n27 down left\n28 up left\n")
  set(frame 31)
  load_slot(${first})
  play_new_game()
  load_slot(${first})
  load_slot(1)
  load_slot(${first})
  load_slot(1)
  if(first EQUAL 2)
    load_slot(4)
    load_slot(5)
    play_new_game()
  endif()
  click(296 436 20)
  play_session(${frame})
  set(loaded "sample: loaded slot ${first} \\(Manor, Warp_2\\)" "late: the gallery: ${told_${first}}")
  set(good_loaded "sample: loaded slot 1 \\(Manor, Warp_2\\)" "late: the gallery: ${told_1}")
  set(lines ${loaded} "sample: Play, the manor is loading" "${new_game}" "sample: in the hall \\(visit 1\\)"
      ${loaded} ${good_loaded} ${loaded} ${good_loaded})
  if(first EQUAL 2)
    list(APPEND lines "sample: loaded slot 4 " "sample: the gallery entered by a load, no visit"
         "sample: Escape, back to the menu" "sample: Load, the saved games" "sample: loaded slot 5 "
         "late: the gallery: ${told_5}" "sample: Play, the manor is loading" "sample: in the hall \\(visit 1\\)")
  endif()
  expect_lines_in_order("${log}" "slot ${first}: " ${lines} "sample: Quit" "Exit : ")
  # The game of slots 4, 5 and 7 is slot 1's: five loads tell it.
  set(times 3)
  if(first GREATER_EQUAL 4)
    set(times 5)
  endif()
  expect_said_times("${log}" "late: the gallery: ${told_${first}}" ${times} "slot ${first}, the same game each time: ")
  if(first EQUAL 5 OR first EQUAL 7)
    # The key's record lost: its start value said at each of the three loads, and the
    # key in the inventory taken (never on the floor) each time.
    expect_said_times("${log}" "Chargement : la sauvegarde ne donne pas bKeyTaken, qui prend sa valeur de d[^ ]*part 0"
        3 "slot ${first}, the key's start value said: ")
    expect_said_times("${log}" "Chargement : l'objet Cle est dans l'inventaire, bKeyTaken prend 1 qui le dit" 3
        "slot ${first}, the key held: ")
    expect_said_times("${log}" "the key is no longer on the gallery's floor" 5 "slot ${first}, the key off the floor: ")
  endif()
  expect_only_errors("slot ${first}: " "${log}")
endforeach()

# A save made in a loaded game before the scene that registers a late name keeps
# the name's record: slot 6 (slot 1 and the study's number) loaded from the main
# menu, "Save" over slot 1, slot 1 loaded, the gallery's door to the study: the
# study takes slot 6's number, not its start value. Slot 1 is written again after.
set(session "# written by LateCheck.cmake\n25 move 400 151\n27 down left\n28 up left\n")
set(frame 31)
load_slot(6)
click(290 265 150)
click(455 284 60)
key(escape 15)
click(520 268 9)
click(140 150 8)
click(175 573 140)
click(660 300 110)
key(escape 15)
click(296 436 20)
play_session(${frame})
expect_lines_in_order("${log}" "a save before the study: " "sample: loaded slot 6 \\(Manor, Warp_2\\)"
    "late: the gallery: ${told_1}" "sample: Save, the save list" "late: saved in slot 1"
    "sample: loaded slot 1 \\(Manor, Warp_2\\)" "late: the gallery: ${told_1}"
    "late: the study: nLateStudy number 5" "sample: Quit" "Exit : ")
expect_only_errors("a save before the study: " "${log}")
write_save(1)

# The long texts: the first Escape to the menu makes one, "Save" writes slot 1,
# then "Load" its line (the hall of the save, or the gallery of the one kept).
foreach(bytes 17825792 15728640)
  file(WRITE ${scripts}/Global.scp "${global}\nnLateLong = ${bytes}\n")
  file(SHA256 ${saves}/Save.001 before)
  set(session "# written by LateCheck.cmake\n25 move 400 151\n27 down left\n28 up left\n")
  set(frame 31)
  click(296 352 10)
  key(space 150)
  key(escape 15)
  click(290 265 150)
  click(455 284 60)
  key(escape 15)
  load_slot(1)
  click(296 436 20)
  play_session(${frame})
  file(SHA256 ${saves}/Save.001 after)
  if(bytes GREATER 16777216)
    expect_lines_in_order("${log}" "${bytes} bytes: " "sample: Save, the save list"
        "Erreur\\( CSaveManager \\\\ WriteFile \\) : la sauvegarde [^\n]* ferait [0-9]+ octets, plus que les 16777216"
        "late: not saved in slot 1" "sample: loaded slot 1 \\(Manor, Warp_2\\)" "late: the gallery: ${told_1}, sLong 0"
        "sample: Quit" "Exit : ")
    if(NOT before STREQUAL after)
      message(FATAL_ERROR "the save refused for its size changed slot 1:\n${log}")
    endif()
    expect_only_errors("${bytes} bytes: " "${log}" "Erreur\\( CSaveManager \\\\ WriteFile \\) : ")
  else()
    expect_lines_in_order("${log}" "${bytes} bytes: " "sample: Save, the save list" "late: saved in slot 1"
        "sample: loaded slot 1 \\(Manor, Warp_1\\)" "late: the hall: [^\n]*, sLong ${bytes}" "sample: Quit" "Exit : ")
    expect_only_errors("${bytes} bytes: " "${log}")
  endif()
endforeach()
file(REMOVE_RECURSE ${STAGE})
