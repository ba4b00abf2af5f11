# Layer calls check: the files layer (common/files/) and the descriptor kit below it
# (common/system/) answer with what happened and never end the program or write to the screen;
# only the programs decide. Their sources include neither the program's end (program_end.h) nor
# the screen or the prompts, and call no function that ends the process (exit, _exit, abort,
# fail, endProgram, interruptProgram, actOnPending...). They may use the plain values of a
# failure (failure.h), the run's record (changed_files.h) and the list of temporary files.
#
# Included from tests/CMakeLists.txt it adds the test; the test runs this same file as a script
# (cmake -P) with SOURCE_DIR set.

cmake_minimum_required(VERSION 3.25)

if(NOT CMAKE_SCRIPT_MODE_FILE)
  add_test(NAME layer_calls.the_files_layer_answers
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_FILE})
  return()
endif()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
  "${SOURCE_DIR}/common/files/*.h" "${SOURCE_DIR}/common/files/*.cpp"
  "${SOURCE_DIR}/common/system/*.h" "${SOURCE_DIR}/common/system/*.cpp")
list(LENGTH sources count)
if(count LESS 10)
  message(FATAL_ERROR "only ${count} sources found under ${SOURCE_DIR}/common")
endif()

set(includes "^#include \"common/(program_end/program_end|program_end/command_line|terminal/[a-z_]+|input/[a-z_]+)\\.h\"")
# A call: the name, not part of a longer name, then "(".
set(calls "(^|[^A-Za-z0-9_:.>])(std::)?(exit|_exit|_Exit|abort|quick_exit|fail|endProgram|interruptProgram|actOnPending[A-Za-z]*|printLine|printText|clearScreen|setColour|flushOutput)[ \t]*\\(")

set(problems "")
foreach(source IN LISTS sources)
  file(STRINGS "${SOURCE_DIR}/${source}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    # Comments say what they like.
    string(REGEX REPLACE "//.*$" "" code "${line}")
    if(code MATCHES "${includes}" OR code MATCHES "${calls}")
      string(STRIP "${line}" shown)
      string(APPEND problems "\n  ${source}:${number}: ${shown}")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "the files layer decides for the program:${problems}")
endif()
message(STATUS "${count} sources, none of them ends the program or writes to the screen")
