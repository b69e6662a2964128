# The puzzle box over the hall played to its opening, headless: PART modes in
# software and hardware mode (their frames of the same moments alike over the
# box), then a damaged scene file refused; PART classes with each processor
# class of the rasteriser beside the portable routines; PART study the box on
# the study's shelf opened and its medallion taken. With XVFB_RUN, also in a window.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DPNG_PROBE=<png probe> -DPNG_COMPARE=<png compare> -DCONFIG=<config.ini>
#       -DDATA=<sample data> -DSTAGE=<folder> -DINPUT=<input file> -DPART=modes|classes|study
#       [-DXVFB_RUN=<xvfb-run>] -P BoxCheck.cmake
cmake_policy(SET CMP0007 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)

# The box's rectangle on the screen (above the arrows), and the moments compared:
# moments when the box stands still (its start, before and after the first turn,
# the open box); a slow run only shortens the moves (a second of game time each).
set(BOX 90,220,710,375)
set(AT_START 145)
set(BEFORE_TURN 245)
set(AFTER_TURN 295)
set(OPEN 640)
set(MOMENTS ${AT_START} ${BEFORE_TURN} ${AFTER_TURN} ${OPEN})
# The two modes' frames over the box: the mean and the largest channel difference
# of blocks of 8 x 8 pixels (filtering and edges a pixel aside average out).
set(MODES_MEAN 12)
set(MODES_LARGEST 48)
# Each processor class beside the portable routines: the mean channel difference
# of the pixels, and at most CLASS_SHARE per mille of them differing by more than
# CLASS_STEP in a channel (rounding at a span's or an edge's end).
set(CLASS_MEAN 1)
set(CLASS_STEP 16)
set(CLASS_SHARE 5)

# The screen's background and the textures' colours (the kit's box), which each
# mode draws within 12 of a channel (16-bit pixels, the light, the picture's coding).
set(BACKGROUND "24 32 72")
# (The key's box stops short of the right arrow's face, which is brighter.)
set(TEXTURES "lid|170,228,630,250|40 150 140" "wheel 1|165,268,220,330|176 112 48" "key|645,280,698,316|224 184 64")
set(OUTSIDE "50 150" "400 150" "50 500" "400 480")
# The arrows' faces where the input presses them, the pointer elsewhere: the up
# and right arrows at the start, the down arrow once the key can come out.
set(ARROWS "${AT_START}|612,380|255 255 66" "${AT_START}|716,335|66 255 255" "${BEFORE_TURN}|740,423|255 165 66")

# Plays the input with bUseHardware=${hardware} and the feature word ${features}
# (empty: the processor's), capturing into ${folder}; ${frames} frames (0: to the end).
function(play hardware features folder frames)
  ready_run(${hardware} ${folder})
  set(environment LIBGL_ALWAYS_SOFTWARE=1)
  if(features)
    list(APPEND environment MORVANE_CPU_FEATURES=${features})
  endif()
  if(frames)
    list(APPEND environment MORVANE_FRAMES=${frames})
  endif()
  set(frames ${folder})
  play_headless(out played ${environment})
  set(log "${played}" PARENT_SCOPE)
endfunction()

# "<mean> <largest> <beyond> <cells>" of two frames over the box.
function(difference a b threshold block result)
  execute_process(COMMAND ${PNG_COMPARE} ${a} ${b} ${BOX} ${threshold} ${block}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE figures ERROR_VARIABLE err)
  string(STRIP "${figures}" figures)
  if(NOT rc EQUAL 0 OR NOT figures MATCHES "^[0-9.]+ [0-9]+ [0-9]+ [0-9]+$")
    message(FATAL_ERROR "cannot compare ${a} with ${b}: ${err}")
  endif()
  string(REPLACE " " ";" figures "${figures}")
  set(${result} "${figures}" PARENT_SCOPE)
endfunction()

# Stops the check unless the point "x y" or the box "x0,y0,x1,y1" (its brightest
# pixel) of frame ${frame} in ${frames} lies within 12 of ${colour} in every channel.
function(expect_colour frame where colour message)
  string(REPLACE " " ";" args "${where}")
  probe_frame(${frame} "${args}" "${colour}" matched seen)
  if(NOT matched)
    message(FATAL_ERROR "${message}: ${seen} at ${where}, not ${colour}")
  endif()
endfunction()

# The files of frame ${frame} in the folders ${a} and ${b}.
function(frame_pair a b frame file_a file_b)
  set(frames ${a})
  frame_file(${frame} first)
  set(frames ${b})
  frame_file(${frame} second)
  set(${file_a} ${first} PARENT_SCOPE)
  set(${file_b} ${second} PARENT_SCOPE)
endfunction()

# The box drawn, moved by a turn and opened, in one mode's frames.
function(check_pictures folder what)
  set(frames ${folder})
  foreach(texture IN LISTS TEXTURES)
    string(REPLACE "|" ";" texture "${texture}")
    list(GET texture 0 part)
    list(GET texture 1 where)
    list(GET texture 2 colour)
    expect_colour(${AT_START} ${where} "${colour}" "${what}: the ${part} is not drawn in its texture's colours")
  endforeach()
  foreach(point IN LISTS OUTSIDE)
    expect_colour(${AT_START} ${point} "${BACKGROUND}" "${what}: outside the box, not the background")
  endforeach()
  check_pixels("${ARROWS}" "${what}: an arrow's face is not where it is pressed")
  frame_file(${BEFORE_TURN} before)
  frame_file(${AFTER_TURN} after)
  difference(${before} ${after} 32 1 moved)
  list(GET moved 0 mean)
  list(GET moved 2 beyond)
  message(STATUS "${what}: a turn of the key changes ${beyond} pixels of the box by more than 32 (mean ${mean})")
  if(beyond LESS 1000)
    message(FATAL_ERROR "${what}: the turn did not move the box")
  endif()
  # The open box: the lid has left its place above the wheels, the background shows there.
  list(GET TEXTURES 0 lid)
  string(REPLACE "|" ";" lid "${lid}")
  list(GET lid 1 where)
  expect_colour(${OPEN} ${where} "${BACKGROUND}" "${what}: the lid still stands in the open box")
endfunction()

set(box_lines "sample: the puzzle box starts" "sample: the puzzle box is shown" "Puzzle solved !"
    "sample: the puzzle box is open" "sample: the puzzle box holds Le medaillon d'argent"
    "sample: the medallion is news in the journal" "sample: the puzzle box is left open"
    "sample: Escape, back to the menu" "sample: Quit")
set(script_lines "sample: the puzzle box" ${box_lines})

# The sw and hw frames of the moments compared: within MODES_MEAN and
# MODES_LARGEST over the box, the figures printed; `what` names the second run.
function(compare_modes software hardware what)
  foreach(moment IN LISTS MOMENTS)
    frame_pair(${software} ${hardware} ${moment} a b)
    difference(${a} ${b} 32 1 pixels)
    difference(${a} ${b} 32 8 blocks)
    list(GET pixels 0 pixel_mean)
    list(GET pixels 1 pixel_largest)
    list(GET blocks 0 mean)
    list(GET blocks 1 largest)
    message(STATUS "frame ${moment}, ${what} against software mode over the box: blocks of 8 x 8 mean ${mean}, "
                   "largest ${largest}; pixels mean ${pixel_mean}, largest ${pixel_largest}")
    if(mean GREATER MODES_MEAN OR largest GREATER MODES_LARGEST)
      message(FATAL_ERROR "frame ${moment}: ${what} differs from software mode by more than "
                          "${MODES_MEAN} on average or ${MODES_LARGEST} in a block")
    endif()
  endforeach()
endfunction()

if(PART STREQUAL "modes")
  play(0 "" ${STAGE}/software 0)
  expect_log_lines("${log}" "${script_lines}")
  check_pictures(${STAGE}/software "software mode")
  play(1 "" ${STAGE}/hardware 0)
  expect_log_lines("${log}" "${script_lines}")
  check_pictures(${STAGE}/hardware "hardware mode")
  compare_modes(${STAGE}/software ${STAGE}/hardware "hardware mode")
  if(XVFB_RUN)
    foreach(hardware 0 1)
      set(folder ${STAGE}/window-${hardware})
      ready_run(${hardware} ${folder})
      play_in_window(1000 log MORVANE_CAPTURE=${folder} LIBGL_ALWAYS_SOFTWARE=1)
      expect_log_lines("${log}" "${script_lines}")
      check_pictures(${folder} "bUseHardware=${hardware} in a window")
      compare_modes(${STAGE}/software ${folder} "bUseHardware=${hardware} in a window")
    endforeach()
  endif()

  # A damaged scene file: a few words where the scene was.
  file(WRITE ${STAGE}/Datas/CMN/CMN/db/coffret.db "not a scene")
  play(0 "" ${STAGE}/damaged 230)
  if(NOT log MATCHES "Erreur \\( CPuzzleCoffret \\\\ Load \\) : la scene coffret ne se charge pas de db\\\\coffret.db !")
    message(FATAL_ERROR "a damaged scene: the puzzle box did not refuse to start:\n${log}")
  endif()
  if(log MATCHES "Puzzle solved")
    message(FATAL_ERROR "a damaged scene: the puzzle box ran:\n${log}")
  endif()
  set(frames ${STAGE}/damaged)
  expect_colour(230 "400 100" "150 90 40" "a damaged scene: the hall is not shown again")
  message(STATUS "a damaged scene: the puzzle box refused to start, the hall is shown again")
elseif(PART STREQUAL "classes")
  set(class_lines "Init : mot de fonctions du processeur impose" "sample: the puzzle box is shown" "Puzzle solved !")
  # The feature words that select each class: portable, x87, MMX, MMX with CMOV,
  # 3DNow!, SSE (the vertex kernels follow the same word).
  set(classes "portable|0x0" "x87|0x1" "MMX|0x800001" "MMX with CMOV|0x808001" "3DNow!|0x80800001"
      "SSE|0x2808001")
  foreach(class IN LISTS classes)
    string(REPLACE "|" ";" class "${class}")
    list(GET class 0 what)
    list(GET class 1 word)
    string(MAKE_C_IDENTIFIER "${word}" folder)
    math(EXPR frames "${OPEN} + 2")
    play(0 ${word} ${STAGE}/${folder} ${frames})
    expect_log_lines("${log}" "${class_lines}")
    if(what STREQUAL "portable")
      set(reference ${STAGE}/${folder})
      continue()
    endif()
    foreach(moment IN LISTS MOMENTS)
      frame_pair(${reference} ${STAGE}/${folder} ${moment} a b)
      difference(${a} ${b} ${CLASS_STEP} 1 pixels)
      list(GET pixels 0 mean)
      list(GET pixels 1 largest)
      list(GET pixels 2 beyond)
      list(GET pixels 3 count)
      math(EXPR share "1000 * ${beyond} / ${count}")
      message(STATUS "${what} (${word}), frame ${moment}, against the portable routines: mean ${mean}, "
                     "largest ${largest}, ${beyond} of ${count} pixels beyond ${CLASS_STEP}")
      if(mean GREATER CLASS_MEAN OR share GREATER CLASS_SHARE)
        message(FATAL_ERROR "${what}, frame ${moment}: beyond the portable routines' picture")
      endif()
    endforeach()
  endforeach()
elseif(PART STREQUAL "study")
  play(0 "" ${STAGE}/study 0)
  set(study_lines "sample: in the study \\(visit 1\\)" "sample: the puzzle box on the shelf" ${box_lines})
  expect_log_lines("${log}" "${study_lines}")
  # The study with the box on its shelf (its teal lid); the box close up, its lid
  # in place, then open; the study again: the medallion's silver in the first
  # slot, the glass's picture (a deep green field) and the name's and
  # description's grey text; the menu's field.
  set(frames ${STAGE}/study)
  set(checks "396|150,100|120 150 90" "396|675,145|41 156 140" "700|400,300|32 140 128" "905|400,300|${BACKGROUND}"
      "1100|90,525|206 206 231" "1150|350,30|24 115 66" "1150|545,11,700,30|210 210 210" "1225|20,20|24 32 88")
  check_pixels("${checks}" "${log}")
else()
  message(FATAL_ERROR "PART is modes, classes or study, not ${PART}")
endif()
file(REMOVE_RECURSE ${STAGE})
