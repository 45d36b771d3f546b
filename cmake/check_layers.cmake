# Checks that the sources include only downwards:
#   platform <- door/base <- door/runtime <- door/data <- door/screens <- door/listings,
#   door/setup <- door/app
# that the tools use the records and the runtime's helpers, never the screens or the menus; that
# the stand-ins in compat/ use only the platform; and that fuzz/ and bench/ keep apart.
# The record layer in particular never includes the door's output, the call's state or the
# door's environment (its files are in the folder each call is given), so the tools that share
# its codecs never pull them in.
# Run: cmake -DSOURCE_DIR=<top of the tree> -P cmake/check_layers.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: SOURCE_DIR is not set")
endif()

# folder, then the include paths it must not use (regular expressions on the quoted path)
set(rules
  "platform|^(door|tools|compat|fuzz|bench)/"
  "door/base|^door/(runtime|data|screens|listings|setup|app)/|^tools/"
  "door/runtime|^door/(data|screens|listings|setup|app)/"
  "door/data|^door/(screens|listings|setup|app)/|^door/runtime/(output|call_state|environment)\\.h$"
  "door/screens|^door/(listings|setup|app)/"
  "door/listings|^door/(setup|app)/"
  "door/setup|^door/(listings|app)/"
  "tools|^door/(screens|listings|setup|app)/"
  "tools/export|^tools/(convmid|convold|listimport|import|check)/"
  "tools/check|^tools/(convmid|convold|listimport|import|export|directory)/"
  "compat|^(door|tools|fuzz|bench)/"
  "fuzz|^bench/"
  "bench|^fuzz/")

set(faults "")
set(files_read 0)
foreach(rule ${rules})
  string(FIND "${rule}" "|" bar)
  string(SUBSTRING "${rule}" 0 ${bar} folder)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${rule}" ${after} -1 forbidden)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp"
                            "${SOURCE_DIR}/${folder}/*.cc")
  foreach(source ${sources})
    math(EXPR files_read "${files_read} + 1")
    file(STRINGS "${source}" includes REGEX "^#include \"")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" path "${line}")
      if(path MATCHES "${forbidden}")
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
        string(APPEND faults "  ${shown} includes ${path}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(files_read EQUAL 0)
  message(FATAL_ERROR "check_layers: no sources found under ${SOURCE_DIR}")
endif()
if(faults)
  message(FATAL_ERROR "Includes against the layering:\n${faults}")
endif()
message(STATUS "check_layers: ${files_read} sources include only downwards")
