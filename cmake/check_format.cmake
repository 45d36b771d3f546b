# Checks that every C++ source of the project reads as the checked-in .clang-format lays it out,
# and names the files that do not (`clang-format -i FILE` mends one).
# Run: cmake -DSOURCE_DIR=<top of the tree> -DCLANG_FORMAT=<clang-format program>
#            -P cmake/check_format.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_format: SOURCE_DIR is not set")
endif()
if(NOT CLANG_FORMAT)
  message(FATAL_ERROR "check_format: no clang-format found (scripts/install-deps.sh installs it)")
endif()

# The source folders; a build folder or CMake's own files below one of them are not ours.
set(folders door platform tools compat tests fuzz bench)
set(sources "")
foreach(folder ${folders})
  file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.cc")
  foreach(source ${found})
    if(NOT source MATCHES "(^|/)(build(-[^/]*)?|CMakeFiles|generated)/")
      list(APPEND sources "${source}")
    endif()
  endforeach()
endforeach()
list(LENGTH sources files_read)
if(files_read EQUAL 0)
  message(FATAL_ERROR "check_format: no sources found under ${SOURCE_DIR}")
endif()
list(SORT sources)

# One run over all of them: with --Werror each place that would change is an error line
# "FILE:LINE:COLUMN: error: ...", and the run goes on through the other files.
execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${sources}
                WORKING_DIRECTORY "${SOURCE_DIR}"
                RESULT_VARIABLE status
                OUTPUT_VARIABLE output
                ERROR_VARIABLE output)

string(REGEX MATCHALL "[^\n]+:[0-9]+:[0-9]+: error: [^\n]*" errors "${output}")
set(unformatted "")
foreach(error ${errors})
  string(REGEX REPLACE ":[0-9]+:[0-9]+: error: .*" "" file "${error}")
  list(APPEND unformatted "${file}")
endforeach()
list(REMOVE_DUPLICATES unformatted)

if(unformatted)
  list(LENGTH unformatted count)
  list(JOIN unformatted "\n  " shown)
  message(FATAL_ERROR "${count} of ${files_read} sources are not formatted "
                      "(clang-format -i FILE lays one out):\n  ${shown}")
endif()
if(NOT status EQUAL 0)
  # A failure that names no file: an unreadable style file, a crash.
  message(FATAL_ERROR "check_format: ${CLANG_FORMAT} failed (${status}):\n${output}")
endif()
message(STATUS "check_format: ${files_read} sources are formatted")
