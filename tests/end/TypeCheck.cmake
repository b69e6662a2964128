# A save holding one of the sample's names with another type than the game's is
# refused at every moment of a run, name by name, and the good save loads after
# each: from the main menu before any game, over the game that load made, and over
# a new game ("Play") whose scenes have been read. The names are those a scene or
# a screen of the sample reads (its hall, gallery, study, labyrinth, niche and box).
# The first run (INPUT) makes the profile and quits. The check then writes the good
# save (slot 1: the gallery, every name of its type) and, for each name of the
# table below, that save with the name's record of the other type. The load
# screen's list shows nine lines: two runs follow, five names each (slots 2 to 6),
# each with its input written by the check: at each moment "Load", each wrong line
# with the first button (refused, the screen stays), then the good line (loaded:
# the gallery, the key taken). Then Escape, "Quit".
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DCONFIG=<config.ini> -DDATA=<sample data> -DSTAGE=<folder> -DINPUT=<first input>
#       -DSAVE_WRITER=<morvane_save_writer> -P TypeCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
stage_from_archive(frames)
set(frames "")
make_profiles(saves)

# The names: the game's record ("n" a number, "s" a string) with its good value,
# then the wrong one.
set(names "n:bKeyTaken=1:s:oui" "n:nHallVisits=1:s:une" "n:bSerpentBeaten=0:s:non" "n:bLabySolved=0:s:non"
    "n:bCrypteSolved=0:s:non" "n:bBarAside=0:s:non" "n:nPuzzleLabyMaiaPosition=0:s:zero"
    "s:sPuzzleLabyClonePosition=:n:3" "n:bNicheFound=0:s:non" "n:bMedaillonGiven=0:s:non")
set(place "s:CurLevelFile=Lvl\\Manor.lvl" "s:CurLevel=Manor" "s:CurDecor=Hall" "s:CurScene=Warp_2"
    "n:nGalleryVisits=1" "n:nChapitre=1")
set(good ${place})
foreach(name IN LISTS names)
  string(REGEX MATCH "^(.:[^=]*=[^:]*):" record "${name}")
  list(APPEND good "${CMAKE_MATCH_1}")
endforeach()

function(write_save slot description)
  execute_process(COMMAND ${SAVE_WRITER} ${saves}/Save.${slot} "${description}" ${ARGN}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "save ${slot} could not be written: ${err}")
  endif()
endfunction()
write_save(001 "Galerie" ${good} "i:Cle")

# The second run's input, written with Stage.cmake's click and key.
# "Load" on the main page; each wrong save's line (the list's lines are 19 pixels
# apart from the first at 150) and the first button; the good line and the first
# button, then the loaded gallery's time to come.
macro(load_every_save)
  click(520 268 9)
  foreach(line IN LISTS wrong_slots)
    math(EXPR y "150 + 19 * (${line} - 1)")
    click(140 ${y} 8)
    click(175 573 8)
  endforeach()
  click(140 150 8)
  click(175 573 140)
endmacro()

# The list shows nine lines: the names go in two runs of five, each with its wrong
# saves in slots 2 to 6 beside the good one.
foreach(half 0 5)
  file(GLOB wrong_saves ${saves}/Save.00[2-9])
  if(wrong_saves)
    file(REMOVE ${wrong_saves})
  endif()
  list(SUBLIST names ${half} 5 run_names)
  set(slot 2)
  set(wrong_slots "")
  set(run_label "")
  foreach(name IN LISTS run_names)
    string(REGEX MATCH "^(.):([^=]*)=([^:]*):(.):(.*)$" parts "${name}")
    set(wrong "${CMAKE_MATCH_4}:${CMAKE_MATCH_2}=${CMAKE_MATCH_5}")
    set(named "${CMAKE_MATCH_2}")
    string(APPEND run_label "${named} ")
    set(records ${place})
    foreach(other IN LISTS names)
      if(other STREQUAL name)
        list(APPEND records "${wrong}")
      else()
        string(REGEX MATCH "^(.:[^=]*=[^:]*):" record "${other}")
        list(APPEND records "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    write_save(00${slot} "${named}" ${records} "i:Cle")
    list(APPEND wrong_slots ${slot})
    math(EXPR slot "${slot} + 1")
  endforeach()

  set(session "# written by TypeCheck.cmake\n25 move 400 151\n27 down left\n28 up left\n")
  set(frame 31)
  load_every_save()
  # Over the loaded game: Escape, then the same.
  key(escape 15)
  load_every_save()
  # Escape, "Play", the movie skipped: the hall of a new game; Escape, the same.
  key(escape 15)
  click(296 352 10)
  key(space 150)
  key(escape 15)
  load_every_save()
  key(escape 15)
  click(296 436 20)
  set(INPUT ${STAGE}/play-types-2.input)
  file(WRITE ${INPUT} "${session}")

  file(REMOVE ${BIN}/report.log)
  set(limit ${frame})
  play_headless(out log MORVANE_FRAMES=${limit} MORVANE_FRAME_MS=40)
  expect_quit_before("${out}" ${limit} "${log}")

  # Each moment: every wrong save refused in its turn, then the good one loaded.
  set(moment "sample: Load, the saved games")
  foreach(line IN LISTS wrong_slots)
    list(APPEND moment "Erreur \\( LoadScreenInterface \\\\ Load \\) : la sauvegarde ${line} est inutilisable !")
  endforeach()
  list(APPEND moment "sample: loaded slot 1 \\(Manor, Warp_2\\)" "sample: the gallery entered by a load, no visit"
       "sample: the key is no longer on the gallery's floor")
  expect_lines_in_order("${log}" "${run_label}(slots 2 on): " ${moment} "sample: Escape, back to the menu" ${moment}
      "sample: Escape, back to the menu" "sample: Play, the manor is loading" "sample: in the hall \\(visit 1\\)"
      "sample: Escape, back to the menu" ${moment} "sample: Escape, back to the menu" "sample: Quit" "Exit : ")
  foreach(line IN LISTS wrong_slots)
    expect_said_times("${log}" "la sauvegarde ${line} est inutilisable" 3 "save ${line} refused ")
  endforeach()
  expect_said_times("${log}" "sample: loaded slot 1 " 3 "the good save loaded ")
  expect_refused_alone("${run_label}(slots 2 on): " "${log}" "[2-6]")
endforeach()
file(REMOVE_RECURSE ${STAGE})
