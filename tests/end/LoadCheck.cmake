# Plays, in three runs of the program on one profile folder, what a load does to what
# the game holds, and loads of damaged saves, and checks them end to end.
# The first run (INPUT): "Play", the movie skipped; in the hall Escape, "Save" and
# the save list's button save into slot 1 and the hall comes back; the hall's door,
# the gallery's door to the study, a click on the study's locked door: the
# player's comment starts; Escape and "Load": the save of the hall is loaded while
# the comment's voice still plays in the study's sound manager, which the load
# frees; in the hall Escape and "Credits", a right click while they roll (what
# reached the study's manager before), a click that ends them, the options' back
# button, "Quit". The run must end with exit code 0 and no report of the sanitizers.
# Between the runs the check writes damaged copies of the save: the second names
# a level file that does not exist ("Mvl\Manor.lvl"), the third holds a record
# count smaller than its records.
# The second run (INPUT2): "Load"; the second and the third save are each refused
# with the load screen's one line and the screen stays; the first loads: the hall.
# Escape, "Quit".
# Between the second and the third run the check writes three more: the fourth
# names the scene Warp_9 (the hall's Warp_1 changed), the fifth has a bit flipped
# in its record name CurScene (a save without its scene), the sixth is a pipe.
# The third run (INPUT3): "Play"; in the hall the three are each refused with the
# load screen's line, the screen closed; a save, then a display rebuild. Neither
# the refused loads nor the rebuild run the hall's script again: its clock's first
# swing is said once in the whole run, and no error line but the three refusals.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DCONFIG=<config.ini> -DDATA=<sample data> -DSTAGE=<folder>
#       -DINPUT=<first input> -DINPUT2=<second input> -DINPUT3=<third input> -P LoadCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
stage_from_archive(frames)
set(saves ${STAGE}/Users/Profile1)

set(lines_1 "sample: Play, the manor is loading" "sample: in the hall \\(visit 1\\)" "sample: saved in slot 1"
    "sample: the door to the study" "sample: in the study \\(visit 1\\)" "sample: the study's door is locked"
    "sample: Load, the saved games" "sample: loaded slot 1 \\(Manor, Warp_1\\)" "sample: Credits"
    "sample: the options open" "sample: Quit" "Exit : ")
set(unusable "Erreur \\( LoadScreenInterface \\\\ Load \\) : la sauvegarde")
set(lines_2 "sample: Load, the saved games" "${unusable} 2 est inutilisable !" "${unusable} 3 est inutilisable !"
    "sample: loaded slot 1 \\(Manor, Warp_1\\)" "sample: the hall entered by a load, no visit" "sample: Quit"
    "Exit : ")
set(clock "sample: the hall clock swings")
set(lines_3 "sample: Play, the manor is loading" "sample: in the hall \\(visit 1\\)" "${clock}"
    "sample: Load, the saved games" "${unusable} 4 est inutilisable !" "${unusable} 5 est inutilisable !"
    "${unusable} 6 est inutilisable !" "sample: the load screen closed" "sample: saved in slot 7"
    "sample: Quit" "Exit : ")

# One run: exit 0 and no report of the sanitizers (play_headless), "Quit" before the
# frame limit, the lines in their order; <log> becomes the run's log.
function(run_once run input limit log)
  set(INPUT ${input})
  file(REMOVE ${BIN}/report.log)
  play_headless(out text MORVANE_FRAMES=${limit} MORVANE_FRAME_MS=40)
  expect_quit_before("${out}" ${limit} "${text}")
  expect_lines_in_order("${text}" "run ${run}: " ${lines_${run}})
  set(${log} "${text}" PARENT_SCOPE)
endfunction()

run_once(1 ${INPUT} 1400 log)
if(log MATCHES "sample: the comment is over[^\n]*\n.*sample: loaded slot 1")
  message(FATAL_ERROR "run 1: the comment was over before the load, which did not meet it:\n${log}")
endif()

# The damaged copies of the first save: one byte of the level file's name, the
# record count (the little-endian word after "SAV" and the version).
if(NOT EXISTS ${saves}/Save.001)
  message(FATAL_ERROR "the first run wrote no save into slot 1")
endif()
file(READ ${saves}/Save.001 bytes HEX)
string(TOLOWER "${bytes}" bytes)
string(HEX "Lvl\\Manor.lvl" level)
string(FIND "${bytes}" "${level}" at)
if(at LESS 0)
  message(FATAL_ERROR "the save names no level file Lvl\\Manor.lvl")
endif()
math(EXPR at "${at} / 2")
file(COPY_FILE ${saves}/Save.001 ${saves}/Save.002)
file(COPY_FILE ${saves}/Save.001 ${saves}/Save.003)
execute_process(COMMAND sh -c "printf M | dd of='${saves}/Save.002' bs=1 seek=${at} count=1 conv=notrunc status=none"
                RESULT_VARIABLE rc1)
execute_process(COMMAND sh -c "printf '\\005\\000\\000\\000' | dd of='${saves}/Save.003' bs=1 seek=4 count=4 conv=notrunc status=none"
                RESULT_VARIABLE rc2)
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
  message(FATAL_ERROR "the damaged saves could not be written")
endif()

run_once(2 ${INPUT2} 500 log)
expect_refused_alone("run 2: " "${log}" "[23]")

# The third run's damaged saves: the scene Warp_1 of the record CurScene made
# Warp_9, the record's name made CurScend (a bit flipped), and a pipe.
string(HEX "CurScene" scene_name)
string(FIND "${bytes}" "${scene_name}06000000" at)
if(at LESS 0)
  message(FATAL_ERROR "the save holds no record CurScene of six letters")
endif()
math(EXPR name_end "(${at} + 14) / 2")
math(EXPR scene_end "(${at} + 16 + 8 + 10) / 2")
file(COPY_FILE ${saves}/Save.001 ${saves}/Save.004)
file(COPY_FILE ${saves}/Save.001 ${saves}/Save.005)
execute_process(COMMAND sh -c "printf 9 | dd of='${saves}/Save.004' bs=1 seek=${scene_end} count=1 conv=notrunc status=none && printf d | dd of='${saves}/Save.005' bs=1 seek=${name_end} count=1 conv=notrunc status=none && mkfifo '${saves}/Save.006'"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the third run's damaged saves could not be written")
endif()
run_once(3 ${INPUT3} 900 log)
expect_refused_alone("run 3: " "${log}" "[456]")
expect_said_times("${log}" "${clock}" 1 "run 3: the clock's first swing, said once however the loads and the rebuild went, ")
file(REMOVE_RECURSE ${STAGE})
