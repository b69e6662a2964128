# Loads that fail at the three moments a load is made: from the main menu before
# any game, from the menu over a game, and from the menu after the game was left
# for want of a place. Checked end to end, with the log and the frames.
# The first run (INPUT) makes the profile and quits. The check then takes the
# labyrinth's first panorama (Zu6\Zezida8.zu6) out of the stage and writes three
# saves with morvane_save_writer (SAVE_WRITER): the first names the labyrinth's
# first scene (its level file reads, its scene cannot be made), the second the
# gallery with the key taken as a string ("oui", where the game registers a number:
# a name the gallery's script used to register only once the level was read, so
# that such a save loaded from the main menu), the third the gallery, whole.
# The second run (INPUT2): the second save is refused with the load screen's line
# at each of the three moments. Over the game the first loads and is put back, and
# the game is left: the menu's page is the one before the first game (no "Resume",
# no "Save": clicks where they stood do nothing), and no error line comes each
# frame. The third save then loads: the gallery (no visit: a load returns there), the key gone.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DPNG_PROBE=<png probe> -DCONFIG=<config.ini> -DDATA=<sample data> -DSTAGE=<folder>
#       -DINPUT=<first input> -DINPUT2=<second input> -DSAVE_WRITER=<morvane_save_writer> -P PutBackCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)
stage_from_archive(frames)
make_profiles(saves)

file(REMOVE ${STAGE}/Datas/CMN/CMN/Zu6/Zezida8.zu6)
set(manor "s:CurLevelFile=Lvl\\Manor.lvl" "s:CurLevel=Manor" "s:CurDecor=Hall" "s:CurScene=Warp_2")
set(save_1 "s:CurLevelFile=Lvl\\Zezida.lvl" "s:CurLevel=Zezida" "s:CurDecor=Zezida" "s:CurScene=Warp_8"
    "n:nHallVisits=1" "n:nGalleryVisits=1" "n:bKeyTaken=1" "n:nChapitre=1")
set(save_2 ${manor} "n:nHallVisits=1" "n:nGalleryVisits=1" "s:bKeyTaken=oui" "n:nChapitre=1")
set(save_3 ${manor} "n:nHallVisits=1" "n:nGalleryVisits=1" "n:bKeyTaken=1" "n:nChapitre=1" "i:Cle")
foreach(slot RANGE 1 3)
  execute_process(COMMAND ${SAVE_WRITER} ${saves}/Save.00${slot} "Lieu ${slot}" ${save_${slot}}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "save ${slot} could not be written: ${err}")
  endif()
endforeach()

set(INPUT ${INPUT2})
file(REMOVE ${BIN}/report.log)
play_headless(out log MORVANE_FRAMES=1100 MORVANE_FRAME_MS=40)
expect_quit_before("${out}" 1100 "${log}")
set(refused "Erreur \\( LoadScreenInterface \\\\ Load \\) : la sauvegarde 2 est inutilisable !")
set(put_back "Erreur\\( CSaveManager \\\\ Load \\) : le lieu de la sauvegarde ne peut")
set(nowhere "Erreur\\( CCore \\\\ MainLoop \\) : Erreur aucun lieu ne peut")
set(left "CCore \\\\ MainLoop : la partie n'a plus de lieu, elle est quitt")
expect_lines_in_order("${log}" "" "sample: Load, the saved games" "${refused}" "sample: the load screen closed"
    "sample: Play, the manor is loading" "sample: in the hall \\(visit 1\\)" "sample: in the gallery \\(visit 1\\)"
    "sample: Escape, back to the menu" "sample: Load, the saved games" "${refused}"
    "sample: loaded slot 1 \\(Zezida, Warp_8\\)" "${put_back}" "${nowhere}" "${left}"
    "sample: Load, the saved games" "${refused}" "sample: loaded slot 3 \\(Manor, Warp_2\\)"
    "sample: the gallery entered by a load, no visit" "sample: the key is no longer on the gallery's floor"
    "sample: Escape, back to the menu" "sample: Quit" "Exit : ")
expect_said_times("${log}" "${refused}" 3 "the wrong-typed save refused at the three moments, ")
if(log MATCHES "loaded slot 2|sample: back to the game|sample: Save, the save list")
  message(FATAL_ERROR "a wrong-typed save loaded, or the menu without a game answered \"Resume\" or \"Save\": ${CMAKE_MATCH_0}\n${log}")
endif()
# The only error lines: the refusals, and those of the scene that could not be made
# and of its load put back, each said once (none each frame).
string(REGEX MATCHALL "Erreur[^\n]*" errors "${log}")
list(REMOVE_DUPLICATES errors)
foreach(error IN LISTS errors)
  if(NOT error MATCHES "^(${refused}|${put_back}|${nowhere}|Erreur( \\( |\\( )C(WarpItem|SpwItem|Scene|Decor) \\\\ (Loadpanorama|Create|Creater|Activate|SetCurCamera) ?\\))")
    message(FATAL_ERROR "an error line other than the refusals' and the put-back's: ${error}\n${log}")
  endif()
  if(NOT error MATCHES "SpwItem")
    string(REGEX MATCHALL "${error}" said "${log}")
    list(LENGTH said count)
    if(NOT error MATCHES "inutilisable" AND count GREATER 1)
      message(FATAL_ERROR "said ${count} times: ${error}\n${log}")
    endif()
  endif()
endforeach()
# The menu over the game draws "Resume" (its face at 296,184) and "Save" (296,268);
# once the game is left, the page before the first game: the panel there, "Load" beside.
set(panel "48 64 141")
check_pixels("590|296,184|${panel};590|296,268|${panel};590|520,268|231 181 49" "${log}")
file(REMOVE_RECURSE ${STAGE})
