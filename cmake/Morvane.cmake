# morvane_library(<name> [ESTIMATES] [FILES <files...>] [EXCLUDE <files...>] [DEPS <libs...>] [PUBLIC_LIBS <libs...>])
# Builds the static library morvane_<name> from every .cpp/.c under the current folder
# (or only FILES, or all but EXCLUDE; names relative to the folder). Sub-folders with a
# CMakeLists.txt of their own are libraries of their own and are left out. DEPS are the
# engine libraries this one calls, PUBLIC_LIBS the outside ones: declare them all, the
# libraries are not linked as a group. The source root is the include root: code
# includes "log/Log.h" and the like. ESTIMATES: the library calls the processor's
# estimates of os/estimate.h (only such a library has them), in the seam's form where
# MORVANE_ESTIMATE_SEAM is on.
function(morvane_library name)
  cmake_parse_arguments(ML "ESTIMATES" "" "FILES;EXCLUDE;DEPS;PUBLIC_LIBS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(ML_FILES)
    list(TRANSFORM ML_FILES PREPEND ${dir}/ OUTPUT_VARIABLE srcs)
  else()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    file(GLOB_RECURSE own_lists ${dir}/*/CMakeLists.txt)
    foreach(lists IN LISTS own_lists)
      get_filename_component(sub ${lists} DIRECTORY)
      list(FILTER srcs EXCLUDE REGEX "^${sub}/")
    endforeach()
    foreach(excluded IN LISTS ML_EXCLUDE)
      list(REMOVE_ITEM srcs ${dir}/${excluded})
    endforeach()
  endif()
  set(target morvane_${name})
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ML_DEPS} ${ML_PUBLIC_LIBS} Threads::Threads)
    if(ML_ESTIMATES AND MORVANE_ESTIMATE_SEAM)
      target_compile_definitions(${target} PRIVATE MORVANE_ESTIMATE_SEAM)
    elseif(ML_ESTIMATES)
      target_compile_definitions(${target} PRIVATE MORVANE_ESTIMATE_BARE)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ML_DEPS} ${ML_PUBLIC_LIBS} Threads::Threads)
  endif()
  set_property(GLOBAL APPEND PROPERTY MORVANE_LIBRARIES ${target})
endfunction()

# Every engine library, for the programs that sit above all layers (benchmarks,
# fuzz targets). The libraries name their own dependencies, so the order is the linker's.
function(morvane_all_libraries out)
  get_property(libs GLOBAL PROPERTY MORVANE_LIBRARIES)
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# The rows of the layer table <table> (cmake/layers.txt), lowest first.
function(morvane_layers table out)
  file(STRINGS ${table} lines)
  set(rows)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      string(REGEX REPLACE "[ \t].*" "" row "${line}")
      list(APPEND rows ${row})
    endif()
  endforeach()
  set(${out} ${rows} PARENT_SCOPE)
endfunction()
