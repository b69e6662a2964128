# morvane_library(<folder> [DEPS <libs...>] [PUBLIC_LIBS <libs...>])
# Builds every .cpp/.c under the folder into the static library morvane_<folder>.
# The source root is the include root: code includes "platform/Log.h" and the like.
function(morvane_library name)
  cmake_parse_arguments(ML "" "" "DEPS;PUBLIC_LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(target morvane_${name})
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ML_DEPS} ${ML_PUBLIC_LIBS} Threads::Threads)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ML_DEPS} ${ML_PUBLIC_LIBS} Threads::Threads)
  endif()
  set_property(GLOBAL APPEND PROPERTY MORVANE_LIBRARIES ${target})
endfunction()

# All engine libraries, highest layer first, for linking programs and tests.
function(morvane_all_libraries out)
  get_property(libs GLOBAL PROPERTY MORVANE_LIBRARIES)
  list(REVERSE libs)
  set(${out} ${libs} PARENT_SCOPE)
endfunction()
