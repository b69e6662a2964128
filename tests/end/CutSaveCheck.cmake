# Loads saves whose place is damaged, from the main menu before any game and from
# the menu over a game, and checks them end to end.
# The first run (INPUT) makes the profile and quits. The check then writes six
# saves of the gallery into it with morvane_save_writer (SAVE_WRITER): its place
# (the level file, the level, the decor, the scene Warp_2), the hall's and the
# gallery's visits and the key taken. The first four each lack one record of the
# place (cut out, the count one lower), the fifth holds CurLevel under the name
# "CurLevem" (a bit flipped), the sixth is whole and holds the key.
# The second run (INPUT2): "Load" on the main menu before any game: the five are
# each refused with the load screen's line; back to the main menu, "Play" starts
# the chapter as new: the hall's first visit, the gallery's first, the key on its
# floor. Over the game the five are refused again, the game answers (Escape), and
# the sixth loads: the gallery of the save, entered by the load (no visit), the
# key gone. The only error lines are the ten refusals.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DCONFIG=<config.ini> -DDATA=<sample data> -DSTAGE=<folder>
#       -DINPUT=<first input> -DINPUT2=<second input> -DSAVE_WRITER=<morvane_save_writer> -P CutSaveCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
stage_from_archive(frames)
make_profiles(saves)

# The gallery's save, whole, and the five damaged ones.
set(level_file "s:CurLevelFile=Lvl\\Manor.lvl")
set(level "s:CurLevel=Manor")
set(decor "s:CurDecor=Hall")
set(scene "s:CurScene=Warp_2")
set(rest "n:nHallVisits=1" "n:nGalleryVisits=1" "n:bKeyTaken=1" "n:nChapitre=1")
set(save_1 ${level} ${decor} ${scene} ${rest})
set(save_2 ${level_file} ${decor} ${scene} ${rest})
set(save_3 ${level_file} ${level} ${scene} ${rest})
set(save_4 ${level_file} ${level} ${decor} ${rest})
set(save_5 ${level_file} "s:CurLevem=Manor" ${decor} ${scene} ${rest})
set(save_6 ${level_file} ${level} ${decor} ${scene} ${rest} "i:Cle")
foreach(slot RANGE 1 6)
  execute_process(COMMAND ${SAVE_WRITER} ${saves}/Save.00${slot} "Galerie ${slot}" ${save_${slot}}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "save ${slot} could not be written: ${err}")
  endif()
endforeach()

set(unusable "Erreur \\( LoadScreenInterface \\\\ Load \\) : la sauvegarde")
set(refused "${unusable} 1 est inutilisable !" "${unusable} 2 est inutilisable !" "${unusable} 3 est inutilisable !"
    "${unusable} 4 est inutilisable !" "${unusable} 5 est inutilisable !")
set(key_gone "sample: the key is no longer on the gallery's floor")
set(INPUT ${INPUT2})
file(REMOVE ${BIN}/report.log)
play_headless(out log MORVANE_FRAMES=1100 MORVANE_FRAME_MS=40)
expect_quit_before("${out}" 1100 "${log}")
expect_lines_in_order("${log}" "" "sample: Load, the saved games" ${refused} "sample: the load screen closed"
    "sample: Play, the manor is loading" "sample: in the hall \\(visit 1\\)" "sample: in the gallery \\(visit 1\\)"
    "sample: Escape, back to the menu" "sample: Load, the saved games" ${refused} "sample: the load screen closed"
    "sample: Escape, back to the menu" "sample: loaded slot 6 \\(Manor, Warp_2\\)"
    "sample: the gallery entered by a load, no visit" "${key_gone}" "sample: Quit" "Exit : ")
expect_said_times("${log}" "${key_gone}" 1 "the key gone from the gallery's floor (only in the save's gallery), ")
expect_said_times("${log}" "sample: in the hall \\(visit" 1 "the hall entered, ")
expect_refused_alone("" "${log}" "[1-5]")
file(REMOVE_RECURSE ${STAGE})
