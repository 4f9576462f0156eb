find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(QUORIX_L10N_LOCALES de en es fr id ja nl pt ru tr uk zh zh_TW)

# quorix_l10n_table(<target> DIR <folder under the source root> PREFIX <data file prefix>
#                   CLASS <class> NAMESPACE <namespace> [SETTINGS name=value...])
# Generates <DIR>/<snake class>.h/.cc from <DIR>/data/<PREFIX>_<locale>.json into the
# generated include tree and compiles them into <target>.
function(quorix_l10n_table target)
  cmake_parse_arguments(ARG "" "DIR;PREFIX;CLASS;NAMESPACE" "SETTINGS" ${ARGN})
  string(REGEX REPLACE "([a-z])([A-Z])" "\\1_\\2" file_name "${ARG_CLASS}")
  string(TOLOWER "${file_name}" file_name)
  set(include_path ${ARG_DIR}/${file_name}.h)
  set(header ${PROJECT_BINARY_DIR}/generated/${include_path})
  set(source ${PROJECT_BINARY_DIR}/generated/${ARG_DIR}/${file_name}.cc)
  set(data_dir ${PROJECT_SOURCE_DIR}/${ARG_DIR}/data)
  set(data_files)
  foreach(locale IN LISTS QUORIX_L10N_LOCALES)
    list(APPEND data_files ${data_dir}/${ARG_PREFIX}_${locale}.json)
  endforeach()
  set(setting_args)
  foreach(setting IN LISTS ARG_SETTINGS)
    list(APPEND setting_args --setting ${setting})
  endforeach()
  set(script ${PROJECT_SOURCE_DIR}/scripts/gen_l10n.py)
  add_custom_command(
    OUTPUT ${header} ${source}
    COMMAND Python3::Interpreter ${script} --data-dir ${data_dir} --prefix ${ARG_PREFIX}
      --class-name ${ARG_CLASS} --namespace ${ARG_NAMESPACE} --include ${include_path}
      --header ${header} --source ${source} ${setting_args}
    DEPENDS ${script} ${data_files}
    COMMENT "Generating ${ARG_CLASS} string table"
    VERBATIM)
  target_sources(${target} PRIVATE ${source} ${header})
endfunction()
