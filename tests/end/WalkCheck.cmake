# Walks the edges of every button and sprite item of one screen (SCREEN): each acts
# exactly where it is drawn, not a pixel beside. The edges are read from the frames.
# For each way the screen opens (the faces that need a state of their own, a page
# turned say, open it their own way), a first run opens it and rests the pointer on
# each face in turn; the face's drawn extent is read from the frame taken there, the
# only frames captured (png_probe's "face", along the row and the column just above
# and left of the pointer, clear of the cursor). A second run opens it again and
# clicks a pixel outside the middle of each edge of each face (nothing may act),
# then just inside the bottom left and top right corners of each face that leaves
# the screen as it was, or that the screen's "again" input opens anew after it
# acted (each acts). Every other face takes a run for each corner, from the opening.
# What acts is read from the log: each face's line, and a note before each group of
# clicks, and before each "again" input, says in the log what the clicks after it
# did. A run ends a few frames after
# its last click, once the act is said. The check ends saying its runs and frames.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DPNG_PROBE=<png probe> -DCONFIG=<config.ini> -DDATA=<sample data> -DSTAGE=<folder>
#       -DSCREEN=profiles|menu|game-menu|options|load|save-list|journal|docs|gallery|credits|serpent|serpent-help|box|
#                box-help|crypt|toolbar [-DHARDWARE=1]
#       -P WalkCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
stage_from_archive(frames)

# How each screen opens: input lines ("<frame> <event>", parted by ";"), and the
# frame from which it stands still and takes the walk.
set(start "25 move 400 151;26 down left;27 up left")
set(play "${start};31 move 296 352;33 down left;34 up left;40 keydown space;41 keyup space")
set(open_menu "${start}")
set(steady_menu 40)
set(open_game-menu "${play};143 keydown escape;144 keyup escape")
set(steady_game-menu 170)
set(open_options "${play};143 keydown o;144 keyup o")
set(steady_options 300)
set(open_load "${start};38 move 520 268;40 down left;42 up left")
set(steady_load 90)
set(open_save-list "${open_game-menu};170 move 296 268;172 down left;174 up left")
set(steady_save-list 340)
# The journal once the gallery is news in it (two pages: the last shown, Start and
# Previous at work), and after its Start (Next and End at work). It opens over the
# gallery, in the gallery's red light.
set(open_journal "${play};143 move 400 300;145 down left;147 up left;260 keydown j;261 keyup j")
set(steady_journal 300)
set(open_journal_Next "${open_journal};300 move 73 468;302 down left;304 up left")
set(steady_journal_Next 340)
set(open_journal_End "${open_journal_Next}")
set(steady_journal_End 340)
# The documentation: its Back works once two cards were shown after the first (the
# hall's, then the clock's, by their links), its To once Back went back.
set(open_docs "${start};38 move 296 520;40 down left;42 up left")
set(steady_docs 90)
set(open_docs_Back "${open_docs};90 move 314 216;92 down left;94 up left;130 move 268 216;132 down left;134 up left")
set(steady_docs_Back 170)
set(open_docs_To "${open_docs_Back};170 move 71 510;172 down left;174 up left")
set(steady_docs_To 210)
set(open_gallery "${start};38 move 520 436;40 down left;42 up left")
set(steady_gallery 60)
# The profile screen once its logos are over; the puzzles over the hall, by their
# keys (P the serpent, B the puzzle box, C the crypt).
set(open_credits "${start};38 move 520 352;40 down left;42 up left")
set(steady_credits 70)
set(open_profiles "")
set(steady_profiles 30)
set(open_serpent "${play};143 keydown p;144 keyup p")
set(steady_serpent 200)
set(open_box "${play};143 keydown b;144 keyup b")
set(steady_box 200)
set(open_crypt "${play};143 keydown c;144 keyup c")
set(steady_crypt 160)
# The tool bar slid in over the hall by a right click; its first inventory slot
# once the bronze key is taken in the gallery.
set(open_toolbar "${play};143 move 400 300;145 down right;146 up right")
set(steady_toolbar 190)
set(open_toolbar_Key "${play};143 move 400 300;145 down left;147 up left;298 move 617 482;300 down left;301 up left;400 move 400 300;402 down right;403 up right")
set(steady_toolbar_Key 450)
# The glass taken up: its empty slot takes it back where the glass was drawn.
set(open_toolbar_GlassSlot "${open_toolbar};190 move 375 530;192 down left;194 up left")
set(steady_toolbar_GlassSlot 210)
# The help pages of the serpent and of the puzzle box: the first as their Help
# opens them, the second after its arrow.
set(open_serpent-help "${open_serpent};200 move 752 23;202 down left;204 up left")
set(steady_serpent-help 230)
set(open_serpent-help_Previous "${open_serpent-help};230 move 609 473;232 down left;234 up left")
set(steady_serpent-help_Previous 260)
set(open_serpent-help_Close2 "${open_serpent-help_Previous}")
set(steady_serpent-help_Close2 260)
set(open_box-help "${open_box};200 move 755 26;202 down left;204 up left")
set(steady_box-help 230)
set(open_box-help_Previous "${open_box-help};230 move 609 473;232 down left;234 up left")
set(steady_box-help_Previous 260)
set(open_box-help_Close2 "${open_box-help_Previous}")
set(steady_box-help_Close2 260)

# Each screen's faces: "<name>|<x>,<y>|<colours around>|<line>", the pointer resting
# on <x>,<y> (at least 3 pixels inside the face from its top left corner), the
# colours around the face ("r g b", several parted by "/"; "-" for a face that is
# the whole screen; "=<face>" for the empty place of a face read before, where
# what was drawn there is away), and the log's line
# (a regular expression) that says it acted.
set(panel "48 64 141")
set(faces_menu "Play|296,352|${panel}|sample: Play, the manor is loading" "Quit|296,436|${panel}|sample: Quit"
    "Documentation|296,520|${panel}|sample: Documentation\n" "Load|520,268|${panel}|sample: Load, the saved games"
    "Credits|520,352|${panel}|sample: Credits" "Bonus|520,436|${panel}|sample: Bonus")
set(faces_game-menu "Resume|296,184|${panel}|sample: back to the game" "Save|296,268|${panel}|sample: Save, the save list")
set(options_around "69 80 100/52 59 75")
set(faces_options "Back|400,170|${options_around}|sample: the options closed"
    "Volume|400,110|${options_around}|sample: the volume is set")
set(wall "71 64 56/60 55 49")
set(faces_load "Yes|176,574|${wall}|sample: no save chosen" "No|416,574|${wall}|sample: the load screen closed")
set(faces_save-list "Save|455,284|0 0 0|sample: saved in slot" "Retour|464,344|0 0 0|sample: the save list closed")
set(page "148 62 39/124 36 24")
set(faces_journal "Start|73,468|${page}|sample: journal, Start" "Previous|103,467|${page}|sample: journal, Previous"
    "Next|374,467|${page}|sample: journal, Next" "End|406,468|${page}|sample: journal, End"
    "Exit|764,564|${page}|sample: journal closed")
set(desk "70 52 30/72 52 28")
# The tabs, lit under the pointer on their bars: the second chapter's, and the
# second sub-chapter's below it, whose top rows lie under the chapters' bar.
set(bars "96 64 32/72 48 24")
set(faces_docs "Back|71,510|${desk}|sample: documentation, back" "To|368,510|${desk}|sample: documentation, to"
    "Exit|764,564|${desk}|sample: documentation closed"
    "Chapter2|240,20|${bars}|sample: documentation, tab Chap2"
    "SubChapter2|240,62|${bars}|sample: documentation, tab SCWidget1")
set(green "28 43 36")
set(faces_gallery "Hall|175,93|${green}|Galerie : la vignette 1 ouvre" "Movie|400,93|${green}|Galerie : la vignette 2 ouvre"
    "Music|624,93|${green}|Galerie : la vignette 3 ouvre" "Exit|400,574|${green}/13 22 17|sample: the gallery closed")
# The credits end on a press anywhere ("-": the face is the whole screen), and the
# menus start with the options.
set(faces_credits "Anywhere|400,300|-|sample: the options open")
set(slate "44 50 62")
set(faces_profiles "Player1|300,137|${slate}|sample: profile Profile1" "Player2|300,197|${slate}|sample: profile Profile2"
    "Player3|300,257|${slate}|sample: profile Profile3" "Player4|300,317|${slate}|sample: profile Profile4"
    "NewPlayer|300,377|${slate}|sample: a new player types a name in slot 5" "Exit|764,572|${slate}|sample: Quit")
set(grass "59 80 39")
set(faces_serpent "Help|752,23|${grass}|sample: serpent, ShowHelp" "Restart|752,80|${grass}|sample: serpent, Restart"
    "Exit|760,562|${grass}|sample: the serpent puzzle left")
set(navy "24 32 72")
set(faces_box "Help|755,26|${navy}|sample: puzzle box, ShowHelp" "Restart|755,83|${navy}|sample: puzzle box, Restart"
    "Exit|760,562|${navy}|sample: the puzzle box left")
# The crypt's way out: the dark bands down both sides, along the top and along the
# bottom (the screen's edges are theirs: no pixel outside them there).
set(faces_crypt "Left|20,300|${wall}|sample: the crypt left" "Right|780,300|${wall}|sample: the crypt left"
    "Top|400,15|${wall}|sample: the crypt left" "Bottom|400,585|${wall}|sample: the crypt left")

# The tool bar's faces over the hall's wall, its letters and the bar's wings; the
# key's slot over the gallery's wall and letters; the same colours in both modes.
set(bar "150 90 40/49 30 13/57 165 198")
set(faces_toolbar "Journal|401,509|${bar}|sample: the journal from the tool bar"
    "Glass|375,530|${bar}|sample: the tool bar's Magnyfing glass pressed"
    "Documentation|422,530|${bar}|sample: the documentation from the level"
    "Quit|400,572|${bar}|sample: the tool bar's quit, back to the menu"
    "Key|98,525|173 59 170/100 20 56|sample: the tool bar's Obj1 pressed"
    "GlassSlot|375,530|=Glass|sample: SPR_MGlass dropped on the tool bar's Magnyfing glass")
# A help page's buttons along its foot, over the page and the board's ground.
set(leaf "231 214 165/30 50 23/59 80 39/24 32 72")
set(faces_serpent-help "Next|609,473|${leaf}|sample: serpent, NextHelpPage" "Close|400,473|${leaf}|sample: serpent, ShowHelp"
    "Previous|188,473|${leaf}|sample: serpent, PreviousHelpPage" "Close2|400,473|${leaf}|sample: serpent, ShowHelp")
set(faces_box-help "Next|609,473|${leaf}|sample: puzzle box, NextHelpPage" "Close|400,473|${leaf}|sample: puzzle box, ShowHelp"
    "Previous|188,473|${leaf}|sample: puzzle box, PreviousHelpPage" "Close2|400,473|${leaf}|sample: puzzle box, ShowHelp")

# The faces whose act leaves the screen as it was: clicked in the run of their
# screen's opening, one after the other.
set(stay_options Volume)
set(stay_load Yes)
set(stay_serpent Restart)
set(stay_box Restart)
# The input that brings the screen back after a face's act ("<frames after the
# click> <event>"), and the frames from the click after which it stands still
# again: those faces are clicked in the run of the screen's opening too.
macro(again screen label input steady)
  set(again_${screen}_${label} ${input})
  set(again_steady_${screen}_${label} ${steady})
endmacro()
# Back at the level, its key; back in the menu, its button; a page turned, the
# arrow that turns it back.
again(options Back "40 keydown o;41 keyup o" 200)
foreach(label Left Right Top Bottom)
  again(crypt ${label} "40 keydown c;41 keyup c" 70)
endforeach()
again(serpent Exit "40 keydown p;41 keyup p" 100)
again(box Exit "40 keydown b;41 keyup b" 100)
again(serpent Help "30 move 400 473;32 down left;34 up left" 60)
again(box Help "30 move 400 473;32 down left;34 up left" 60)
again(game-menu Resume "30 keydown escape;31 keyup escape" 70)
again(journal Exit "40 keydown j;41 keyup j" 90)
foreach(label Start Previous)
  again(journal ${label} "20 move 406 468;22 down left;24 up left" 50)
endforeach()
foreach(label Next End)
  again(journal ${label} "20 move 73 468;22 down left;24 up left" 50)
endforeach()
again(save-list Retour "20 move 296 268;22 down left;24 up left" 200)
foreach(screen serpent-help box-help)
  again(${screen} Next "20 move 188 473;22 down left;24 up left" 50)
  again(${screen} Previous "20 move 609 473;22 down left;24 up left" 50)
endforeach()
# The key taken into the hand (the bar slides away): a right click puts it back, a
# second one slides the bar in again; the journal and the documentation left by
# Escape give back the level with its bar out; the glass taken up is put back by a
# click on its slot 20 frames after, and the next click on its face takes it again
# (a put-back that did not act would leave the glass in the hand, and that click
# would put it back instead).
again(toolbar Key "20 move 400 300;22 down right;23 up right;60 down right;61 up right" 110)
again(toolbar Journal "60 keydown escape;61 keyup escape" 120)
again(toolbar Documentation "60 keydown escape;61 keyup escape" 130)
again(toolbar Glass "20 move 375 530;22 down left;24 up left" 40)
again(toolbar GlassSlot "20 move 375 530;22 down left;24 up left" 40)
# The documentation's tabs stay where they are: the first chapter's tab brings its
# chapter back (its sub-chapters slide in again), and a sub-chapter's tab answers
# again wherever the list is.
again(docs Chapter2 "20 move 80 20;22 down left;24 up left" 50)
again(docs SubChapter2 "20 move 400 300" 20)

if(NOT DEFINED faces_${SCREEN})
  message(FATAL_ERROR "no screen ${SCREEN} to walk")
endif()
set(faces ${faces_${SCREEN}})
if(NOT HARDWARE)
  set(HARDWARE 0)
endif()
# Every line a face of this screen says when it acts.
set(any_act "")
foreach(face IN LISTS faces)
  string(REPLACE "|" ";" parts "${face}")
  list(GET parts 3 said)
  list(APPEND any_act "${said}")
endforeach()
string(REPLACE ";" "|" any_act "${any_act}")

# How the screen opens for the face <label>: <opening> (input lines) and <steady>.
function(opening_for label opening steady)
  set(suffix "")
  if(DEFINED open_${SCREEN}_${label})
    set(suffix _${label})
  endif()
  string(REPLACE ";" "\n" text "${open_${SCREEN}${suffix}}")
  set(${opening} "${text}" PARENT_SCOPE)
  set(${steady} ${steady_${SCREEN}${suffix}} PARENT_SCOPE)
endfunction()

# Plays <input> (its text) for <count> frames; <log> becomes the run's log. With
# <capture> a list of frame numbers ("16,26"), those frames are taken into ${frames}.
function(walk_run text count capture log)
  ready_run(${HARDWARE} ${frames})
  set(INPUT ${STAGE}/walk.input)
  file(WRITE ${INPUT} "${text}\n")
  set(only "")
  if(capture)
    file(REMOVE_RECURSE ${frames})
    file(MAKE_DIRECTORY ${frames})
    set(only MORVANE_CAPTURE_FRAMES=${capture})
  else()
    set(frames "")
  endif()
  play_headless(output report MORVANE_FRAMES=${count} MORVANE_FRAME_MS=40 ${only})
  # What the walk costs: its runs and their frames.
  set_property(GLOBAL APPEND PROPERTY walk_runs ${count})
  set(${log} "${report}" PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)
# Opens the screen as <label> needs it and rests the pointer on each of <faces>
# in turn (10 frames each); sets box_<name> in the caller to each face's drawn
# extent "x0,y0,x1,y1", read from the frame taken 6 frames after the pointer came.
macro(look label faces)
  # The empty places take the faces read before; a way of them alone needs no run.
  set(to_read "")
  foreach(face IN LISTS ${faces})
    string(REPLACE "|" ";" parts "${face}")
    list(GET parts 2 around)
    if(around MATCHES "^=(.*)$")
      list(GET parts 0 face_name)
      set(box_${face_name} "${box_${CMAKE_MATCH_1}}")
    else()
      list(APPEND to_read "${face}")
    endif()
  endforeach()
  if(to_read)
    read_faces("${label}" to_read)
  endif()
endmacro()
macro(read_faces label faces)
  opening_for("${label}" opening steady)
  set(text "${opening}")
  set(at ${steady})
  foreach(face IN LISTS ${faces})
    string(REPLACE "|" ";" face "${face}")
    list(GET face 1 point)
    string(REPLACE "," " " point "${point}")
    string(APPEND text "\n${at} move ${point}")
    math(EXPR at "${at} + 10")
  endforeach()
  math(EXPR count "${at} + 10")
  # Only the frames the probe reads: 6 frames after the pointer came to each face.
  set(read_frames "")
  set(at ${steady})
  foreach(face IN LISTS ${faces})
    math(EXPR shown "${at} + 6")
    list(APPEND read_frames ${shown})
    math(EXPR at "${at} + 10")
  endforeach()
  string(REPLACE ";" "," read_frames "${read_frames}")
  walk_run("${text}" ${count} "${read_frames}" log)
  set(at ${steady})
  foreach(face IN LISTS ${faces})
    string(REPLACE "|" ";" face "${face}")
    list(GET face 0 face_name)
    list(GET face 1 point)
    list(GET face 2 around)
    string(REPLACE "," ";" point "${point}")
    list(GET point 0 x)
    list(GET point 1 y)
    math(EXPR x "${x} - 3")
    math(EXPR y "${y} - 3")
    math(EXPR shown "${at} + 6")
    math(EXPR at "${at} + 10")
    # A face that is the whole screen: nothing around it.
    if(around STREQUAL "-")
      set(box_${face_name} "0,0,799,599")
      continue()
    endif()
    frame_file(${shown} file)
    execute_process(COMMAND ${PNG_PROBE} ${file} face ${x} ${y} "${around}"
                    RESULT_VARIABLE prc OUTPUT_VARIABLE box ERROR_VARIABLE perr OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT prc EQUAL 0 OR NOT box MATCHES "^([0-9]+) ([0-9]+) ([0-9]+) ([0-9]+)$")
      message(FATAL_ERROR "${SCREEN}: frame ${shown}: no face of ${face_name} drawn at ${x}, ${y}: ${box}${perr}\n${log}")
    endif()
    math(EXPR width "${CMAKE_MATCH_3} - ${CMAKE_MATCH_1} + 1")
    math(EXPR height "${CMAKE_MATCH_4} - ${CMAKE_MATCH_2} + 1")
    math(EXPR area "${width} * ${height}")
    if(area GREATER 240000)
      message(FATAL_ERROR "${SCREEN}: frame ${shown}: the face of ${face_name} runs into what is around it (${box})")
    endif()
    set(read "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},${CMAKE_MATCH_4}")
    message(STATUS "${SCREEN}: ${face_name} drawn from ${CMAKE_MATCH_1},${CMAKE_MATCH_2} to ${CMAKE_MATCH_3},${CMAKE_MATCH_4}")
    set(box_${face_name} "${read}")
  endforeach()
endmacro()

# The screen's openings: the faces that open it alike (their input and steady
# frame) share one, which the first of them names.
set(ways "")
foreach(face IN LISTS faces)
  string(REPLACE "|" ";" parts "${face}")
  list(GET parts 0 label)
  opening_for("${label}" opening steady)
  string(MD5 way "${opening}|${steady}")
  list(FIND ways ${way} known)
  if(known LESS 0)
    list(APPEND ways ${way})
    set(first_${way} ${label})
  endif()
  list(APPEND faces_${way} "${face}")
endforeach()
# The faces of each opening read in one run.
foreach(way IN LISTS ways)
  look("${first_${way}}" faces_${way})
endforeach()

# The text of the log after the note <note>, up to the next note (or the end).
function(after_note log note result)
  string(FIND "${log}" "input: ${note} (frame" from)
  if(from LESS 0)
    message(FATAL_ERROR "${SCREEN}: the log lacks the note \"${note}\": the screen did not take the walk\n${log}")
  endif()
  string(SUBSTRING "${log}" ${from} -1 rest)
  string(FIND "${rest}" "\n" end_of_note)
  string(SUBSTRING "${rest}" ${end_of_note} -1 rest)
  string(FIND "${rest}" "input: " next)
  if(next GREATER_EQUAL 0)
    string(SUBSTRING "${rest}" 0 ${next} rest)
  endif()
  set(${result} "${rest}" PARENT_SCOPE)
endfunction()

# A click at <x> <y> from frame <at> on: its input lines.
function(click x y at lines)
  math(EXPR down "${at} + 2")
  math(EXPR up "${at} + 4")
  set(${lines} "${at} move ${x} ${y}\n${down} down left\n${up} up left" PARENT_SCOPE)
endfunction()

# A group of clicks after its note: the clicks a pixel outside the middle of each
# edge of <label>'s face (off the screen: none), or a click just inside its corner
# <corner> ("bottom left", "top right"), from frame <at> on; appends to <text> and
# moves <at> past them.
macro(outside_clicks label)
  face_box("${box_${label}}")
  string(APPEND text "\n${at} note outside ${label}")
  foreach(point "${left} ${my}" "${right} ${my}" "${mx} ${above}" "${mx} ${below}")
    string(REPLACE " " ";" point "${point}")
    list(GET point 0 px)
    list(GET point 1 py)
    if(px LESS 0 OR py LESS 0 OR px GREATER 799 OR py GREATER 599)
      continue()
    endif()
    click(${px} ${py} ${at} lines)
    string(APPEND text "\n${lines}")
    math(EXPR at "${at} + 10")
  endforeach()
endmacro()
macro(corner_click label corner)
  face_box("${box_${label}}")
  if("${corner}" STREQUAL "bottom left")
    click(${x0} ${y1} ${at} lines)
  else()
    click(${x1} ${y0} ${at} lines)
  endif()
  string(APPEND text "\n${at} note ${label}, ${corner} corner\n${lines}")
  math(EXPR at "${at} + 10")
endmacro()

# Plays <text> up to <at> and the frames an act needs to be said, then reads each
# group of clicks of <groups> ("outside <label>" or "<label>, <corner> corner") in
# the log: nothing a face says from outside, its own line from inside.
function(judge text at groups)
  math(EXPR count "${at} + ${settle}")
  walk_run("${text}" ${count} FALSE log)
  foreach(group IN LISTS groups)
    after_note("${log}" "${group}" said_there)
    if(group MATCHES "^outside (.*)$")
      set(label "${CMAKE_MATCH_1}")
      face_box("${box_${label}}")
      if(said_there MATCHES "(${any_act}|Erreur)[^\n]*")
        message(FATAL_ERROR "${SCREEN}: a click a pixel outside ${label}'s face (${x0},${y0} to ${x1},${y1}) acted: ${CMAKE_MATCH_0}\n${log}")
      endif()
    elseif(group MATCHES "^(.*), (bottom left|top right) corner$")
      set(label "${CMAKE_MATCH_1}")
      set(corner "${CMAKE_MATCH_2}")
      face_box("${box_${label}}")
      if(NOT said_there MATCHES "${said_${label}}")
        message(FATAL_ERROR "${SCREEN}: ${label} did not act from its ${corner} corner (${x0},${y0} to ${x1},${y1})\n${log}")
      endif()
    endif()
  endforeach()
endfunction()

# The frames given to the last click of a run for its act to be said, and to an act
# that leaves the screen for it to come back (the screen's "again" input, from the
# click on, and the frames after which it stands still again).
if(NOT DEFINED settle_${SCREEN})
  set(settle_${SCREEN} 16)
endif()
set(settle ${settle_${SCREEN}})
foreach(face IN LISTS faces)
  string(REPLACE "|" ";" face "${face}")
  list(GET face 0 label)
  list(GET face 3 said)
  set(said_${label} "${said}")
endforeach()

# For each opening, one run from it: a pixel outside each edge of every face it
# opens (none may act), then both corners of each face that leaves the screen as it
# was (each acts) or that the screen's "again" input brings back after it acted.
# Every other face once for each corner, from the opening.
foreach(way IN LISTS ways)
  opening_for("${first_${way}}" opening steady)
  set(text "${opening}")
  set(at ${steady})
  set(groups "")
  set(corners "")
  set(alone_runs "")
  foreach(face IN LISTS faces_${way})
    string(REPLACE "|" ";" face "${face}")
    list(GET face 0 label)
    outside_clicks(${label})
    list(APPEND groups "outside ${label}")
    list(FIND stay_${SCREEN} ${label} stays)
    if(stays GREATER_EQUAL 0 OR DEFINED again_${SCREEN}_${label})
      list(APPEND corners "${label}|bottom left" "${label}|top right")
    else()
      list(APPEND alone_runs ${label})
    endif()
  endforeach()
  list(LENGTH corners left_to_click)
  foreach(pair IN LISTS corners)
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 label)
    list(GET pair 1 corner)
    corner_click(${label} "${corner}")
    list(APPEND groups "${label}, ${corner} corner")
    math(EXPR left_to_click "${left_to_click} - 1")
    # The screen brought back for the next click: the again input's frames count
    # from the click's.
    if(DEFINED again_${SCREEN}_${label} AND left_to_click GREATER 0)
      math(EXPR back "${at} - 10")
      # A note of its own ends the corner's group: what the again input does is not
      # taken for the corner's act.
      list(GET again_${SCREEN}_${label} 0 first_line)
      string(REGEX MATCH "^[0-9]+" first_at "${first_line}")
      math(EXPR when "${back} + ${first_at}")
      string(APPEND text "\n${when} note ${label} brought back")
      foreach(line IN LISTS again_${SCREEN}_${label})
        string(REGEX MATCH "^([0-9]+) (.*)$" line "${line}")
        math(EXPR when "${back} + ${CMAKE_MATCH_1}")
        string(APPEND text "\n${when} ${CMAKE_MATCH_2}")
      endforeach()
      math(EXPR at "${back} + ${again_steady_${SCREEN}_${label}}")
    endif()
  endforeach()
  judge("${text}" ${at} "${groups}")
  foreach(label IN LISTS alone_runs)
    foreach(corner "bottom left" "top right")
      set(text "${opening}")
      set(at ${steady})
      corner_click(${label} "${corner}")
      judge("${text}" ${at} "${label}, ${corner} corner")
    endforeach()
  endforeach()
endforeach()
get_property(runs GLOBAL PROPERTY walk_runs)
list(LENGTH runs run_count)
string(REPLACE ";" "+" played "${runs}")
math(EXPR played "${played}")
message(STATUS "${SCREEN}: ${run_count} runs, ${played} frames")
file(REMOVE_RECURSE ${STAGE})
message(STATUS "${SCREEN}: every face acted from just inside its drawn edges, none from a pixel outside")
