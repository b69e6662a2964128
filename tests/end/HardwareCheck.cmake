# The sample played in hardware mode (headless and in a window) beside software
# mode from the same input: a grid of points of a few frames alike in both, the
# hall's and the gallery's sprites at their places. PART band: the clock's line
# in each mode, its band opaque in software mode and translucent in hardware mode.
# PART screens: the clock's line heard whole under the options, the journal and
# the puzzle box in each mode; once each closes, the hall shows without the band.
# PART seams: the hall, the gallery with its key and the tool bar at rest, drawn
# in hardware mode with no seam, rim or offset against software mode.
# How the checks run, and the list of them: docs/testing.md.
# cmake -DPROGRAM=<morvane> -DPNG_PROBE=<png probe> -DCONFIG=<config.ini> -DDATA=<sample data>
#       -DSTAGE=<folder> -DINPUT=<input file> -DFRAMES=<frame numbers> [-DXVFB_RUN=<xvfb-run>]
#       [-DPNG_COMPARE=<png compare>] [-DPART=band|screens|seams] -P HardwareCheck.cmake
cmake_policy(SET CMP0007 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/Stage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cmake)
# Each channel of a grid point in both modes within this of the other.
set(TOLERANCE 40)
# Where the two modes may differ most (filtering, edges), a few points may differ more.
set(MOST_OUTSIDE 4)
# The sprites of the session's hall (frame 162) and gallery (frame 194), inside
# their edges: the clock's dial and its pendulum's dark window, the serpent on
# the table's board, the butler's face; the bronze key, the trapdoor's oak.
set(SPRITES "162|225,160|239 231 198" "162|210,210|33 16 8" "162|150,418|99 222 66" "162|672,230|239 189 156"
            "194|600,478|255 181 33" "194|300,490|196 74 24")

# Further VAR=value words of the headless run's environment may follow.
function(play hardware folder window)
  ready_run(${hardware} ${folder})
  if(window)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=MORVANE_HEADLESS --unset=SDL_VIDEODRIVER MORVANE_FRAMES=288 MORVANE_FRAME_MS=40
                            MORVANE_INPUT=${INPUT} MORVANE_CAPTURE=${folder} ASAN_OPTIONS=detect_leaks=0
                            ${XVFB_RUN} -a -s "-screen 0 1024x768x24" ${BIN}/${name}
                    WORKING_DIRECTORY ${BIN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${run_bound})
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env MORVANE_HEADLESS=1 MORVANE_INPUT=${INPUT} MORVANE_CAPTURE=${folder}
                            ${ARGN} ${BIN}/${name}
                    WORKING_DIRECTORY ${BIN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${run_bound})
  endif()
  file(READ ${BIN}/report.log log)
  expect_clean_exit("bUseHardware=${hardware}" "${rc}" "${out}" "${err}" "${log}")
  first_error_line("${log}" error)
  if(error)
    message(FATAL_ERROR "bUseHardware=${hardware}: an error line in the log: ${error}\n${log}")
  endif()
endfunction()

# The colours at the grid's points of one captured frame, as a list of "r g b".
function(probe file result)
  set(points)
  foreach(y 40 120 200 280 360 440)
    foreach(x 40 120 200 280 360 440 520 600)
      list(APPEND points ${x} ${y})
    endforeach()
  endforeach()
  execute_process(COMMAND ${PNG_PROBE} ${file} ${points} RESULT_VARIABLE prc OUTPUT_VARIABLE seen)
  if(NOT prc EQUAL 0)
    message(FATAL_ERROR "cannot read ${file}")
  endif()
  string(STRIP "${seen}" seen)
  string(REGEX REPLACE "[0-9]+ [0-9]+ ([0-9]+ [0-9]+ [0-9]+)(\n|$)" "\\1;" seen "${seen}")
  string(REGEX REPLACE ";$" "" seen "${seen}")
  set(${result} "${seen}" PARENT_SCOPE)
endfunction()

# Ends the check unless the sprites show at their places in the frames of <folder>.
function(sprites_in_place folder what)
  set(frames ${folder})
  check_pixels("${SPRITES}" "${what}: the hall's or the gallery's sprites are not at their places")
endfunction()

function(compare software hardware what)
  foreach(frame IN LISTS FRAMES)
    string(LENGTH "0000${frame}" digits)
    math(EXPR digits "${digits} - 5")
    string(SUBSTRING "0000${frame}" ${digits} 5 file)
    probe(${software}/frame-${file}.png expected)
    probe(${hardware}/frame-${file}.png seen)
    set(largest 0)
    set(outside 0)
    set(index 0)
    foreach(colour IN LISTS expected)
      list(GET seen ${index} other)
      string(REPLACE " " ";" a "${colour}")
      string(REPLACE " " ";" b "${other}")
      set(point_largest 0)
      foreach(channel 0 1 2)
        list(GET a ${channel} va)
        list(GET b ${channel} vb)
        math(EXPR d "${va} - ${vb}")
        if(d LESS 0)
          math(EXPR d "-${d}")
        endif()
        if(d GREATER point_largest)
          set(point_largest ${d})
        endif()
      endforeach()
      if(point_largest GREATER largest)
        set(largest ${point_largest})
      endif()
      if(point_largest GREATER TOLERANCE)
        math(EXPR outside "${outside} + 1")
      endif()
      math(EXPR index "${index} + 1")
    endforeach()
    message(STATUS "${what}, frame ${frame}: largest difference ${largest}, ${outside} of ${index} points beyond ${TOLERANCE}")
    if(outside GREATER MOST_OUTSIDE)
      message(FATAL_ERROR "${what}, frame ${frame}: ${outside} points differ by more than ${TOLERANCE} from software mode")
    endif()
  endforeach()
endfunction()

if(PART STREQUAL "band" OR PART STREQUAL "screens")
  set(hall_floor "150 90 40")
  set(band_0 "0 0 0")
  set(band_1 "75 45 20")
  if(PART STREQUAL "band")
    # The clock clicked at frame 746 speaks until the space bar at 778 cuts its line.
    # The pointer moved to (480, 330) during the line: white, or green over the door.
    set(pointer "255 255 255/66 255 66")
    set(lines "sample: in the hall \\(visit 1\\)" "sample: the clock speaks" "sample: the clock's line was cut short")
    set(probes "743|2,598|${hall_floor}" "750-777|2,598|<band>" "750-777|0,480,799,599|130 145 180"
        "782-803|2,598|${hall_floor}" "782-803|484,336|${pointer}")
    set(only "")
    set(said "the clock's line on its band, the pointer where it was moved")
  else()
    # The line on its band over the hall before each screen opens (frames 150, 430,
    # 690); the options closed at 334, the journal at 610 and the box at 870.
    set(lines "sample: the clock speaks" "sample: the options open" "sample: the clock's line was heard whole"
        "sample: the options closed" "sample: the clock speaks" "sample: the journal opens"
        "sample: the clock's line was heard whole" "sample: journal closed" "sample: the clock speaks"
        "sample: the puzzle box is shown" "sample: the clock's line was heard whole"
        "sample: Escape leaves the puzzle box")
    set(probes "")
    foreach(over 150 430 690)
      list(APPEND probes "${over}|2,598|<band>" "${over}|0,480,799,599|130 145 180")
    endforeach()
    foreach(after 345 400 620 660 880 935)
      list(APPEND probes "${after}|2,598|${hall_floor}")
    endforeach()
    set(only MORVANE_FRAMES=940 MORVANE_CAPTURE_FRAMES=150,345,400,430,620,660,690,880,935)
    set(said "the line's band gone with the options, the journal and the box")
  endif()
  foreach(hardware 0 1)
    set(frames ${STAGE}/${PART}-${hardware})
    play(${hardware} ${frames} FALSE ${only})
    file(READ ${BIN}/report.log log)
    expect_log_lines("${log}" "${lines}")
    string(REPLACE "<band>" "${band_${hardware}}" seen "${probes}")
    check_pixels("${seen}" "${log}")
    message(STATUS "bUseHardware=${hardware}: ${said}")
  endforeach()
  file(REMOVE_RECURSE ${STAGE})
  return()
endif()

if(PART STREQUAL "seams")
  # Three runs, one frame each of the hall (142), the gallery (250) and the tool
  # bar (450): software mode with the processor's panorama spans, software mode
  # with the portable spans, and hardware mode (Mesa's rasteriser on one thread,
  # whose frames are then the same from run to run).
  set(runs "software|0|" "portable|0|MORVANE_CPU_FEATURES=0x1" "hardware|1|LP_NUM_THREADS=1")
  foreach(run IN LISTS runs)
    string(REPLACE "|" ";" run "${run}")
    list(GET run 0 what)
    list(GET run 1 hardware)
    list(GET run 2 variable)
    set(frames ${STAGE}/${what})
    ready_run(${hardware} ${frames})
    play_headless(out log MORVANE_CAPTURE_FRAMES=142,250,450 LIBGL_ALWAYS_SOFTWARE=1 ${variable})
    first_error_line("${log}" error)
    if(error)
      message(FATAL_ERROR "${what}: an error line in the log: ${error}\n${log}")
    endif()
  endforeach()
  # "<what>|<frame>|<box>|<against>|<threshold>|<most>": the hardware frame against
  # the software run <against> over the box, at most <most> pixels differing in a
  # channel by more than <threshold>. The portable spans read the texel under each
  # pixel's centre, as the device does: hardware mode differs from them only where
  # a centre falls within a rounding of a texel's edge. The processor's spans step
  # their coordinates by whole 64ths of a texel and stand upright edges a pixel
  # apart from row to row (docs/panorama.md); a seam or an offset is a whole edge or
  # line more. Drawn half a pixel aside through the linear filter, the hall and the
  # gallery differ in some 4,000 to 5,300 pixels, the tool bar's band in 3,000 and
  # the gallery's key, with its rim, in 900; a strip of another picture in 600. The
  # tool bar's sprites are drawn as software mode draws them, to the pixel.
  set(cases "the hall|142|0,0,799,599|portable|40|1200" "the hall|142|0,0,799,599|software|40|3000"
            "the gallery|250|0,0,799,599|portable|40|200" "the gallery|250|0,0,799,599|software|40|1800"
            "the gallery's key|250|544,426,676,526|portable|40|60"
            "the tool bar|450|0,440,799,599|portable|40|200"
            "the tool bar's strip, glass and book|450|360,512,439,549|software|0|0")
  foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 what)
    list(GET case 1 frame)
    list(GET case 2 box)
    list(GET case 3 against)
    list(GET case 4 threshold)
    list(GET case 5 most)
    set(file frame-00${frame}.png)
    execute_process(COMMAND ${PNG_COMPARE} ${STAGE}/${against}/${file} ${STAGE}/hardware/${file} ${box} ${threshold}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE seen ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${what}: cannot compare ${file}: ${err}")
    endif()
    string(REPLACE " " ";" seen "${seen}")
    list(GET seen 2 beyond)
    message(STATUS "${what} (frame ${frame}, ${box}) against ${against} mode: ${beyond} pixels beyond ${threshold}")
    if(beyond GREATER most)
      message(FATAL_ERROR "${what} (frame ${frame}, ${box}): ${beyond} pixels of hardware mode differ by more than "
                          "${threshold} from ${against} mode, more than ${most}")
    endif()
  endforeach()
  file(REMOVE_RECURSE ${STAGE})
  return()
endif()

play(0 ${STAGE}/software FALSE)
sprites_in_place(${STAGE}/software "software mode")
play(1 ${STAGE}/hardware FALSE)
sprites_in_place(${STAGE}/hardware "hardware mode")
compare(${STAGE}/software ${STAGE}/hardware "headless")
if(XVFB_RUN)
  play(1 ${STAGE}/window TRUE)
  sprites_in_place(${STAGE}/window "hardware mode in a window")
  compare(${STAGE}/software ${STAGE}/window "in a window")
endif()
file(REMOVE_RECURSE ${STAGE})
