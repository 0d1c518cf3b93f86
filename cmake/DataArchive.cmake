# The show's data: data/DataFarvoyage packed into Lumicraft-Nocturn.sts next to the executable
# (every entry encrypted with the program's password), with the loading list csv/demo.csv
# generated from the files the timeline load reads. Repacked whenever a data file changes.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(ZIP_PROGRAM zip REQUIRED)

set(NOCTURN_DATA_ROOT ${PROJECT_SOURCE_DIR}/data)
set(NOCTURN_DATA_FOLDER DataFarvoyage)
set(NOCTURN_ARCHIVE ${PROJECT_BINARY_DIR}/Lumicraft-Nocturn.sts)
set(NOCTURN_DATA_STAGE ${PROJECT_BINARY_DIR}/data-stage)
set(NOCTURN_LOADING_LIST csv/demo.csv)
set(NOCTURN_TIMELINE seq/_DemoFull_.seq)

file(GLOB_RECURSE nocturn_data_files CONFIGURE_DEPENDS ${NOCTURN_DATA_ROOT}/${NOCTURN_DATA_FOLDER}/*)
# A removed file changes no remaining dependency: this list (rewritten only when it changes) does.
string(REPLACE ";" "\n" nocturn_data_list "${nocturn_data_files}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/data-files.txt CONTENT "${nocturn_data_list}\n")

add_custom_command(
  OUTPUT ${NOCTURN_ARCHIVE} ${NOCTURN_DATA_STAGE}/${NOCTURN_DATA_FOLDER}/${NOCTURN_LOADING_LIST}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/pack-data.py
          --data-root ${NOCTURN_DATA_ROOT} --folder ${NOCTURN_DATA_FOLDER}
          --timeline ${NOCTURN_TIMELINE} --list ${NOCTURN_LOADING_LIST}
          --password-header ${PROJECT_SOURCE_DIR}/src/core/DataArchive.h
          --stage ${NOCTURN_DATA_STAGE} --archive ${NOCTURN_ARCHIVE}
  DEPENDS ${nocturn_data_files} ${PROJECT_BINARY_DIR}/data-files.txt ${PROJECT_SOURCE_DIR}/scripts/pack-data.py
          ${PROJECT_SOURCE_DIR}/src/core/DataArchive.h
  COMMENT "Packing ${NOCTURN_DATA_FOLDER} into Lumicraft-Nocturn.sts"
  VERBATIM)
add_custom_target(data_archive ALL DEPENDS ${NOCTURN_ARCHIVE})
# The fuzz build packs it for its timeline targets and makes no player.
if(TARGET nocturn)
  add_dependencies(nocturn data_archive)
endif()
