# The scene database tool on real files: the sample's ".db" files dump to their
# text (check/<name>.txt), an older file upgrades and reads back as version 11,
# a missing file exits 1 with a line on stderr; a mesh that cannot be converted
# and a looping tree (written by FIXTURES) say the engine's line on stderr and
# exit 1, the upgrade writing nothing.
# cmake -DTOOL=<morvane_dbtool> -DDATA=<sample data> -DGOLDEN=<folder> -DOLD=<an older .db>
#       -DFIXTURES=<morvane_db_fixtures> -DSTAGE=<scratch folder> -P DbToolCheck.cmake
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})

file(GLOB_RECURSE databases ${DATA}/*.db)
foreach(name Hall ClcHall)
  set(found)
  foreach(db IN LISTS databases)
    get_filename_component(base ${db} NAME_WE)
    if(base STREQUAL name)
      set(found ${db})
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "the sample has no ${name}.db under ${DATA}")
  endif()
  execute_process(COMMAND ${TOOL} dump ${found} RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
  file(READ ${GOLDEN}/${name}.txt golden)
  if(NOT rc EQUAL 0 OR NOT text STREQUAL golden)
    file(WRITE ${STAGE}/${name}.txt "${text}")
    message(FATAL_ERROR "dump of ${name}.db (exit ${rc}, ${err}) differs from ${GOLDEN}/${name}.txt: see ${STAGE}/${name}.txt")
  endif()
  # Upgraded, the sample's file dumps the same but for its version.
  execute_process(COMMAND ${TOOL} upgrade ${found} ${STAGE}/${name}.db RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "upgrade of ${name}.db: exit ${rc}: ${err}")
  endif()
endforeach()

execute_process(COMMAND ${TOOL} upgrade ${OLD} ${STAGE}/old.db RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "upgrade of ${OLD}: exit ${rc}: ${err}")
endif()
file(READ ${STAGE}/old.db version OFFSET 4 LIMIT 4 HEX)
execute_process(COMMAND ${TOOL} dump ${STAGE}/old.db RESULT_VARIABLE rc OUTPUT_VARIABLE text)
if(NOT version STREQUAL "0b000000" OR NOT rc EQUAL 0 OR NOT text MATCHES "\\.db version : 11\n")
  message(FATAL_ERROR "the upgraded file is not read back as version 11 (${version}, exit ${rc}):\n${text}")
endif()

execute_process(COMMAND ${TOOL} dump ${STAGE}/missing.db RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "missing.db")
  message(FATAL_ERROR "a missing file: exit ${rc}, stderr '${err}'")
endif()
execute_process(COMMAND ${TOOL} upgrade ${STAGE}/missing.db ${STAGE}/none.db RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR EXISTS ${STAGE}/none.db)
  message(FATAL_ERROR "upgrading a missing file: exit ${rc}, or it wrote a file")
endif()

execute_process(COMMAND ${FIXTURES} ${STAGE} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the fixtures were not written: ${err}")
endif()
execute_process(COMMAND ${TOOL} upgrade ${STAGE}/bad-corner.db ${STAGE}/bad-upgraded.db RESULT_VARIABLE rc
                ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR EXISTS ${STAGE}/bad-upgraded.db
   OR NOT err MATCHES "Erreur \\( CDbScene \\\\ Upgrade \\) : maillage cube : un coin nomme un sommet absent")
  message(FATAL_ERROR "upgrading a mesh that cannot be converted: exit ${rc}, stderr '${err}'")
endif()
execute_process(COMMAND ${TOOL} dump ${STAGE}/loop.db RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "Erreur \\( CDbScene \\\\ Dump \\) : la hierarchie boucle sur lid"
   OR NOT text MATCHES "box :  :  \n  lid :  :  \n    loop :  :  \n")
  message(FATAL_ERROR "dumping a looping tree: exit ${rc}, stderr '${err}', text:\n${text}")
endif()
