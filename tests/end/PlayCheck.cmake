# The sample played from scripted input, from the profile screen on: frames at
# known points, the log's lines, the recorded sound and the program's end, per
# MODE: menu (the menu, the manor, the gallery, "Quit"), rebuild (the window
# lost and found again in the hall), talk (the tool bar, the clock's line),
# docs (the documentation base, its prints, its tabs that take presses only where
# drawn), credits (the credits, the gallery of pictures), crypte (the crypt
# solved), journal (the journal over the hall), options (the volume bar, kept in
# the profile). With XVFB_RUN, again in a window; with HARDWARE=1, in hardware
# mode.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DPNG_PROBE=<png probe> -DWAV_PROBE=<wav probe> -DCONFIG=<config.ini>
#       -DDATA=<sample data> -DSTAGE=<folder> -DINPUT=<input file>
#       -DMODE=menu|rebuild|docs|options|credits|talk|crypte|journal [-DXVFB_RUN=<xvfb-run>] [-DHARDWARE=1]
#       -P PlayCheck.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)
stage_from_archive(frames)

# Log lines, in the order they must come. The movie's end reaches the scripts
# once the cross-fade into the hall is over, in the frame that may take the
# door's click first: it comes after "Play", before Escape.
set(lines_menu "sample: profile Profile1, player Joueur 1" "sample: menu shown, page Main"
    "sample: Play, the manor is loading" "sample: the manor is loaded" "sample: in the hall \\(visit 1\\)" "sample: the door to the gallery"
    "sample: in the gallery \\(visit 1\\)" "sample: the gallery in red light \\(1\\)" "sample: Escape, back to the menu"
    "sample: Quit" "Exit : ")
# The rebuild neither leaves nor enters the hall (its script says nothing, counts
# no visit): the door counts the first visit.
set(lines_rebuild "sample: profile Profile1, player Joueur 1" "sample: Play, the manor is loading"
    "sample: the opening movie ended" "sample: the manor is loaded" "sample: in the hall \\(visit 1\\)"
    "sample: the door to the gallery \\(hall visit 1\\)" "sample: in the gallery \\(visit 1\\)" "Exit : ")
set(lines_talk "sample: profile Profile1, player Joueur 1" "sample: Play, the manor is loading"
    "sample: in the hall \\(visit 1\\)" "sample: the clock speaks" "sample: the clock's line was cut short" "Exit : ")
set(lines_docs "sample: profile Profile1, player Joueur 1" "sample: menu shown, page Main" "sample: Documentation"
    "sample: the documentation base is filled" "sample: the documentation opens" "sample: printed card 88"
    "sample: documentation, card 10"
    "sample: documentation, card 12" "sample: printed card 12" "sample: printed the screen"
    "sample: documentation, back" "sample: documentation, to"
    "sample: documentation closed" "sample: Quit" "Exit : ")
set(lines_options "sample: profile Profile1, player Joueur 1" "sample: Play, the manor is loading"
    "sample: in the hall \\(visit 1\\)" "sample: the options" "sample: the options open" "sample: the volume is set"
    "sample: the options closed" "sample: Escape, back to the menu" "sample: Quit" "Exit : ")
set(lines_crypte "sample: profile Profile1, player Joueur 1" "sample: Play, the manor is loading"
    "sample: in the hall \\(visit 1\\)" "sample: the crypt puzzle" "sample: the crypt" "sample: the crypt's wall is shown"
    "sample: the crypt opens" "sample: the crypt is news in the journal" "sample: the crypt is left open"
    "sample: Escape, back to the menu" "sample: Quit"
    "Exit : ")
set(lines_journal "sample: profile Profile1, player Joueur 1" "sample: Play, the manor is loading"
    "sample: in the hall \\(visit 1\\)" "sample: the journal" "sample: the journal opens" "sample: journal closed"
    "sample: the journal from the tool bar" "sample: the journal opens" "sample: journal closed"
    "sample: the tool bar's quit, back to the menu" "sample: Quit" "Exit : ")
set(lines_credits "sample: profile Profile1, player Joueur 1" "sample: menu shown, page Main" "sample: Credits"
    "sample: the options open" "sample: the options closed" "sample: Bonus" "sample: the gallery opens"
    "sample: the gallery closed" "sample: Quit" "Exit : ")
# Pixels: "frame|x,y or box|colours" (a box gives its brightest pixel); the colours
# are "red green blue" and the pixel must be within 12 of each channel of one of
# them (alternatives joined by "/"); a frame "first-last" asks it of one frame
# of the range. Turning the view takes the time it takes: a slow machine turns
# further in the same frames (a loaded one may come round to the face ahead
# again), so the gallery turned shows any of its faces but the one ahead in one
# of the frames of the turn.
set(hall_ahead "150 90 40")
# The gallery's faces in its red light (the colour filter adds 64 to red).
set(gallery_ahead "174 60 170")
set(gallery_turned "104 80 200/104 170 90/104 170 190/255 220 240/94 40 70")
set(menu_field "24 32 88")
# The menu over the gallery: the filter lights the whole screen, and the gallery is not left.
set(menu_field_lit "88 32 88")
# The cursor at the centre: white, green over the hall's door.
set(cursor "255 255 255")
set(cursor_door "66 255 66")
set(menu_band "48 64 140")
# The profile screen: its two logos (a wine field, a teal one), its slate field,
# the focus's gold frame on the first slot under the mouse, lit when pressed. The
# menu's band holds its buttons' captions: right of "Credits", below "Documentation".
set(pixels_menu "5|300,200|90 30 50" "15|300,200|20 90 100" "26|100,400|44 52 64" "27|268,127|231 181 49"
    "28|268,127|255 255 132" "33|20,20|${menu_field}" "33|250,300|${menu_band}" "33|340,340,420,378|250 250 250"
    "33|650,372|${menu_band}" "33|400,552|${menu_band}"
    "162|375,250|${hall_ahead}" "162|404,304|${cursor_door}" "194|375,250|${gallery_ahead}"
    "194|404,304|${cursor}" "198-224|375,250|${gallery_turned}"
    "250|20,20|${menu_field_lit}")
# The hall before the window is lost (frame 143) and after the rebuild (145, 154).
set(pixels_rebuild "143|375,250|${hall_ahead}" "143|404,304|${cursor_door}" "145|375,250|${hall_ahead}"
    "145|404,304|${cursor_door}" "154|375,250|${hall_ahead}" "154|404,304|${cursor_door}"
    "178|375,250|${gallery_ahead}")
# The hall with the in-game interface: the tool bar's wings (57 165 198) slid in
# over the floor after the first right click and away after the second (the
# frames run at the machine's pace: a range of them must show each); the clock's
# line: the bottom band black with its subtitle in the speaker's blue
# (130 145 180) until the space bar cuts it short; then the pointer drawn where
# the mouse was moved during the line (white, or green over the door).
set(pixels_talk "143|418,546|${hall_ahead}" "158-438|418,546|57 165 198" "698-738|418,546|${hall_ahead}"
    "750-777|2,598|0 0 0" "750-777|0,480,799,599|130 145 180" "782-803|2,598|${hall_ahead}"
    "782-803|484,336|${cursor}/${cursor_door}")
# The documentation base: the page of a card without picture, the red picture of
# card 10 ("HALL"), the blue one of card 12 ("CLOCK"), after the lists, Back and To;
# the lit part of the chapter cartouche over the current chapter; the menu again.
set(doc_page "96 76 48")
set(doc_lit "165 115 49")
set(pixels_docs "58|600,240|${doc_page}" "58|20,20|${doc_lit}" "123|600,240|${doc_page}" "123|240,10|${doc_lit}"
    "138|600,240|200 56 40" "223|600,240|40 80 200" "223|400,10|${doc_lit}" "243|600,240|200 56 40"
    "263|600,240|40 80 200" "283|20,20|${menu_field}")

# The options menu: its panel at the top centre, the volume bar lit to its end
# (the profile's volume is full), then lit to a quarter once dragged; the hall
# again once the menu is closed.
set(options_panel "70 80 100")
set(bar_lit "82 255 82")
set(bar_dim "66 115 66")
set(pixels_options "248|400,100|${options_panel}" "248|500,110|${bar_lit}" "313|300,110|${bar_lit}"
    "313|500,110|${bar_dim}" "313|400,100|${options_panel}" "333|375,250|${hall_ahead}")

# The crypt: its grey wall, the top left tile (tile 6 at the start, tile 1 once
# solved, each tile a colour of its own), the carved eyes' pale almonds and the
# iron bars drawn where they take presses, the way out down both side edges
# (a dark band with its yellow arrow and letters) before the pointer goes
# there, the hall again once it is left.
set(crypte_wall "70 64 56")
set(crypte_exit "24 16 16")
set(crypte_sign "247 214 41")
set(pixels_crypte "146|700,300|${crypte_wall}" "146|122,264|115 33 206" "146|188,70|200 190 160"
    "146|589,66|200 190 160" "146|181,449|150 80 40" "146|514,451|150 80 40" "146|8,300|${crypte_exit}"
    "146|792,300|${crypte_exit}" "146|4,120,36,420|${crypte_sign}" "146|764,120,796,420|${crypte_sign}"
    "182-198|122,264|74 33 247" "182-198|700,300|${crypte_wall}" "182-198|8,300|${crypte_exit}"
    "223|375,250|${hall_ahead}")

# The journal: its first page, the book's right-hand page with one mark (a
# second one would stand beside it on the next page). The hall again once closed,
# with the pointer left for a few frames in the corner where it pressed the exit:
# the first frame of the hall shows its face ahead (it counts no time: a turn
# that counted the journal's would have gone towards the floor); the frames after
# it turn as fast as the machine runs them, so they are not probed.
set(journal_page "96 72 46")
# The tool bar's journal and quit buttons, their faces where they are pressed
# (before the pointer goes there).
# The left page reaches past the buttons at its foot: no spine under the last one.
set(pixels_journal "150|700,420|${journal_page}" "150|458,320|200 170 110" "150|484,320|${journal_page}"
    "150|415,420|84 62 40" "150|423,400|84 62 40"
    "205|401,510|156 165 99" "255|401,572|181 165 74")

# The credits: their stage, the black top and bottom rows, the upper fade and the
# movie's field or band of light in its window; the gap between the lower fade and
# the movie's window, the background alone while lines of text rise behind them
# (the text shows above the lower fade only); the options panel after the click;
# the gallery's three thumbnails (red, green, blue) on its own backdrop (a dark
# green wall, a lighter mat in each place of the grid, "GALERIE" above the exit),
# the hall's picture alone on black, the grid again with the exit's red face over
# its widget's press area (380 to 420, 555 to 595), the opening movie centred,
# the menu at the end.
set(credits_stage "84 40 80")
set(movie_field "20 110 96/60 170 150")
set(thumb_red "200 56 40")
set(pixels_credits "68|150,200|${credits_stage}" "68|1,1|0 0 0" "68|50,598|0 0 0" "68|400,20|24 8 24"
    "68|300,450|${movie_field}" "58|200,362,600,366|60 24 56" "64|200,362,600,366|60 24 56"
    "70|200,362,600,366|60 24 56" "88|200,362,600,366|60 24 56" "248|400,100|${options_panel}"
    "293|170,60|${thumb_red}"
    "293|400,60|20 110 96" "293|620,60|40 80 200" "293|100,250|52 74 62" "293|40,300|28 44 36"
    "293|316,516,484,544|200 190 140" "313|400,250|${thumb_red}" "313|100,300|0 0 0"
    "333|170,60|${thumb_red}" "333|384,559|230 49 49" "333|416,591|230 49 49" "354-373|300,300|${movie_field}"
    "413|20,20|${menu_field}")

# The documentation's tabs pressed, in order: those that show a name, never a
# press beside them where no tab is drawn.
set(tabs_docs Chap2 SCWidget0 Chap3 SCWidget0)
function(check_log log)
  expect_log_lines("${log}" "${lines_${MODE}}")
  if(DEFINED tabs_${MODE})
    string(REGEX MATCHALL "documentation, tab [A-Za-z0-9]+" tabs "${log}")
    string(REPLACE "documentation, tab " "" tabs "${tabs}")
    if(NOT tabs STREQUAL tabs_${MODE})
      message(FATAL_ERROR "the tabs pressed were ${tabs}, not ${tabs_${MODE}}:\n${log}")
    endif()
  endif()
  if(MODE STREQUAL "menu" AND NOT log MATCHES "sample: Play, the manor is loading.*sample: the opening movie ended.*sample: Escape")
    message(FATAL_ERROR "the log lacks the opening movie's end between \"Play\" and Escape:\n${log}")
  endif()
endfunction()

play_headless(out log)
# The frame count by which "Quit" has ended each session (the frame limit comes later).
set(quit_by_menu 266)
set(quit_by_docs 300)
set(quit_by_credits 430)
set(quit_by_crypte 255)
set(quit_by_journal 300)
set(quit_by_options 365)
if(NOT out MATCHES "for ([0-9]+) frames at 800 x 600 headless")
  message(FATAL_ERROR "unexpected output: ${out}")
elseif(MODE STREQUAL "rebuild" AND (CMAKE_MATCH_1 GREATER 168 OR CMAKE_MATCH_1 LESS 142))
  # 190 presented, less the profile screen's logos, the opening movie's frames
  # before the space bar skips it and the loading screen's own.
  message(FATAL_ERROR "the session did not run to its frame limit: ${out}\n${log}")
elseif(DEFINED quit_by_${MODE} AND CMAKE_MATCH_1 GREATER_EQUAL quit_by_${MODE})
  message(FATAL_ERROR "\"Quit\" did not end the program; it ran to the frame limit: ${out}\n${log}")
endif()
check_log("${log}")
# The five player profiles beside the data, each with its settings.
foreach(n RANGE 1 5)
  if(NOT EXISTS ${STAGE}/Users/Profile${n}/config.ini)
    message(FATAL_ERROR "no profile ${n} beside the data")
  endif()
endforeach()
if(MODE STREQUAL "options")
  # A quarter of the bar: (325 / 800 - 0.312) / 0.375 of the full volume.
  file(READ ${STAGE}/Users/Profile1/config.ini profile)
  if(NOT profile MATCHES "nVolume=25")
    message(FATAL_ERROR "the volume set in the options is not kept in profile 1: ${profile}")
  endif()
endif()
file(READ ${STAGE}/Users/Profile3/config.ini profile)
if(NOT profile MATCHES "sName=Joueur 3" OR NOT profile MATCHES "nWarpSpeed=2")
  message(FATAL_ERROR "unexpected settings of profile 3: ${profile}")
endif()

check_pixels("${pixels_${MODE}}" "${log}")
if(MODE STREQUAL "journal")
  set(hall_again "")
  foreach(frame RANGE 151 200)
    probe_frame(${frame} "700;420" "${journal_page}" open seen)
    if(NOT open)
      set(hall_again ${frame})
      break()
    endif()
  endforeach()
  if(NOT hall_again)
    message(FATAL_ERROR "the journal did not close in frames 151 to 200\n${log}")
  endif()
  check_pixels("${hall_again}|375,250|${hall_ahead}" "${log}")
endif()

# The opening movie, between "Play" and the hall: its frames centred at their
# own size with black around them (a dusk-green field, its band of light at
# some height), and its subtitle, white at the bottom centre, in the frames of
# its times.
# The frames follow the soundtrack's clock: a loaded machine may drop a few, so
# the check counts them instead of naming them, and tells which of the movie's
# twenty frames each one is by the band of light (frame f: the picture's rows
# 12f to 12f + 11, the picture's top at 180 on the screen).
if(MODE STREQUAL "menu")
  set(movie_frames 0)
  set(subtitled 0)
  set(band_points "")
  foreach(band RANGE 0 19)
    math(EXPR y "186 + 12 * ${band}")
    list(APPEND band_points 250 ${y})
  endforeach()
  foreach(frame RANGE 39 72)
    string(LENGTH "0000${frame}" digits)
    math(EXPR digits "${digits} - 5")
    string(SUBSTRING "0000${frame}" ${digits} 5 file)
    execute_process(COMMAND ${PNG_PROBE} ${frames}/frame-${file}.png 400 360 20 20 290,540,510,580 ${band_points}
                    OUTPUT_VARIABLE seen)
    string(REPLACE "\n" ";" seen "${seen}")
    list(GET seen 0 field)
    list(GET seen 1 corner)
    list(GET seen 2 caption)
    if(field MATCHES " ([0-9]+) ([0-9]+) ([0-9]+)$" AND CMAKE_MATCH_1 LESS 72 AND CMAKE_MATCH_2 GREATER 98
       AND CMAKE_MATCH_3 GREATER 84 AND corner MATCHES " 0 0 0$")
      math(EXPR movie_frames "${movie_frames} + 1")
      # The movie's frame: the band's row is the greenest.
      set(movie_frame -1)
      set(greenest 0)
      foreach(band RANGE 0 19)
        math(EXPR line "3 + ${band}")
        list(GET seen ${line} point)
        if(point MATCHES " [0-9]+ ([0-9]+) [0-9]+$" AND CMAKE_MATCH_1 GREATER greenest)
          set(greenest ${CMAKE_MATCH_1})
          set(movie_frame ${band})
        endif()
      endforeach()
      if(caption MATCHES " 2[45][0-9] 2[45][0-9] 2[45][0-9]$")
        math(EXPR subtitled "${subtitled} + 1")
        # The subtitle's times (0.2 s to 1.8 s of 2 s at ten frames a second)
        # leave the movie's frames 0, 1 and 19 bare.
        if(movie_frame LESS 2 OR movie_frame EQUAL 19)
          message(FATAL_ERROR "the subtitle shows outside its times (frame-${file}.png, the movie's frame ${movie_frame})")
        endif()
      endif()
    endif()
  endforeach()
  if(movie_frames LESS 10 OR subtitled LESS 3)
    message(FATAL_ERROR "the opening movie showed in ${movie_frames} frames, its subtitle in ${subtitled}")
  endif()
  # The profile screen's music, a soft tone of 550 Hz, is heard until "Play".
  execute_process(COMMAND ${WAV_PROBE} ${STAGE}/mix.wav tone 550 RESULT_VARIABLE wrc OUTPUT_VARIABLE music)
  string(STRIP "${music}" music)
  if(NOT wrc EQUAL 0 OR NOT music MATCHES "^([0-9]+)" OR CMAKE_MATCH_1 LESS 8)
    message(FATAL_ERROR "the interface music (550 Hz) is not heard in the recording: ${music}")
  endif()
  # Its soundtrack is the first sound of the session above the music: a tone of 440 Hz.
  execute_process(COMMAND ${WAV_PROBE} ${STAGE}/mix.wav first RESULT_VARIABLE wrc OUTPUT_VARIABLE first)
  string(STRIP "${first}" first)
  if(NOT wrc EQUAL 0 OR NOT first MATCHES " ([0-9]+)$" OR CMAKE_MATCH_1 LESS 420 OR CMAKE_MATCH_1 GREATER 460)
    message(FATAL_ERROR "the recording does not begin with the movie's soundtrack: ${first}")
  endif()
endif()

# The chapter's loading screen, between the movie and the hall: its sand picture
# with the bar's groove, the bar (gold) filling it from the left in the frames
# that the screen presents itself while the level loads and the frame loop
# waits, up to a full bar.
if(MODE STREQUAL "menu")
  set(partly FALSE)
  set(full FALSE)
  set(loading 0)
  foreach(frame RANGE 39 148)
    string(LENGTH "0000${frame}" digits)
    math(EXPR digits "${digits} - 5")
    string(SUBSTRING "0000${frame}" ${digits} 5 file)
    execute_process(COMMAND ${PNG_PROBE} ${frames}/frame-${file}.png 20 20 100 558 700 558 OUTPUT_VARIABLE seen)
    string(REPLACE "\n" ";" seen "${seen}")
    list(GET seen 0 field)
    list(GET seen 1 left)
    list(GET seen 2 right)
    if(field MATCHES " 1[45][0-9] 1[12][0-9] [67][0-9]$")
      math(EXPR loading "${loading} + 1")
      if(left MATCHES " 2[45][0-9] 2[01][0-9] [234][0-9]$" AND right MATCHES " [345][0-9] [12][0-9] [0-9]+$")
        set(partly TRUE)
      elseif(left MATCHES " 2[45][0-9] 2[01][0-9] [234][0-9]$" AND right MATCHES " 2[45][0-9] 2[01][0-9] [234][0-9]$")
        set(full TRUE)
      endif()
    endif()
  endforeach()
  if(loading LESS 3 OR NOT partly OR NOT full)
    message(FATAL_ERROR "the loading screen showed in ${loading} frames (a bar partly filled: ${partly}, full: ${full})")
  endif()
endif()

# The documentation base plays no sound: its session ends with its pictures and
# the two documents it printed, PDF files in the printer folder beside the program.
if(MODE STREQUAL "credits")
  file(REMOVE_RECURSE ${STAGE})
  return()
endif()
if(MODE STREQUAL "docs")
  # Each document: whether it holds a picture.
  foreach(document "PrintCard-0001|no" "PrintCard-0002|yes" "Screenshot-0003|yes")
    string(REPLACE "|" ";" document "${document}")
    list(GET document 1 pictured)
    list(GET document 0 document)
    set(pdf ${BIN}/Printed/${document}.pdf)
    if(NOT EXISTS ${pdf})
      file(GLOB printed ${BIN}/Printed/*)
      message(FATAL_ERROR "${document}.pdf was not printed; the printer folder holds: ${printed}")
    endif()
    file(READ ${pdf} head LIMIT 5)
    file(STRINGS ${pdf} counts REGEX "/Count [0-9]+")
    file(STRINGS ${pdf} pictures REGEX "/Subtype /Image")
    if(NOT head MATCHES "^%PDF-" OR NOT counts MATCHES "/Count 1( |;|$)")
      message(FATAL_ERROR "${document}.pdf is not a PDF document of one page")
    endif()
    set(found no)
    if(NOT pictures STREQUAL "")
      set(found yes)
    endif()
    if(NOT found STREQUAL pictured)
      message(FATAL_ERROR "${document}.pdf: a picture expected: ${pictured}, found: ${found}")
    endif()
  endforeach()
  file(GLOB printed ${BIN}/Printed/*)
  list(LENGTH printed printed_count)
  if(NOT printed_count EQUAL 3)
    message(FATAL_ERROR "the printer folder holds more than was asked: ${printed}")
  endif()
  file(REMOVE_RECURSE ${STAGE})
  return()
endif()

execute_process(COMMAND ${WAV_PROBE} ${STAGE}/mix.wav RESULT_VARIABLE wrc OUTPUT_VARIABLE sound)
string(STRIP "${sound}" sound)
if(NOT wrc EQUAL 0 OR NOT sound MATCHES " ([0-9.]+)$" OR CMAKE_MATCH_1 LESS 0.02)
  message(FATAL_ERROR "the recorded sound is silent or unreadable: ${sound}")
endif()
# The hall's clock chimes while the player is in the hall: its bell's 880 Hz
# stands out in the recording, where the ticking clock and the movie's tone have
# none of their own.
execute_process(COMMAND ${WAV_PROBE} ${STAGE}/mix.wav tone 880 RESULT_VARIABLE wrc OUTPUT_VARIABLE chime)
string(STRIP "${chime}" chime)
message(STATUS "the chime's pitch against its neighbours: ${chime}")
if(NOT wrc EQUAL 0 OR NOT chime MATCHES "^([0-9]+)")
  message(FATAL_ERROR "the recording cannot be read for the chime: ${chime}")
elseif(CMAKE_MATCH_1 LESS 8)
  message(FATAL_ERROR "the clock's chime (880 Hz) is not heard in the recording: ${chime}")
endif()

# The clock's voice, a hum of 220 Hz, is heard while it speaks.
if(MODE STREQUAL "talk")
  execute_process(COMMAND ${WAV_PROBE} ${STAGE}/mix.wav tone 220 RESULT_VARIABLE wrc OUTPUT_VARIABLE voice)
  string(STRIP "${voice}" voice)
  if(NOT wrc EQUAL 0 OR NOT voice MATCHES "^([0-9]+)" OR CMAKE_MATCH_1 LESS 8)
    message(FATAL_ERROR "the clock's voice (220 Hz) is not heard in the recording: ${voice}")
  endif()
endif()

if(XVFB_RUN)
  play_in_window(288 log)
  check_log("${log}")
endif()
file(REMOVE_RECURSE ${STAGE})
