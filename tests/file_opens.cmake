# File-opening check: every open of a file in the programs goes through the door to the data
# files (common/files/data_file.cpp) or the descriptor kit below it (common/system/), where the
# rules on links, file types and creation live. Anywhere else in common/, zelkon/ or zelkfix/,
# a call of open, openat, openat2, open64, creat, fopen, freopen, fdopen, mkstemp or mkostemp
# with arguments, or a file stream, fails the check. (The cell file's own openings are named
# CellFile::openOrCreate and CellFile::openExisting, so that no call reads as the system's open.)
#
# Included from tests/CMakeLists.txt it adds the test; the test runs this same file as a script
# (cmake -P) with SOURCE_DIR set.

cmake_minimum_required(VERSION 3.25)

if(NOT CMAKE_SCRIPT_MODE_FILE)
  add_test(NAME file_opens.only_through_the_door
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_FILE})
  return()
endif()

set(kit common/files/data_file.cpp common/system/descriptor.cpp)

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
  "${SOURCE_DIR}/common/*.h" "${SOURCE_DIR}/common/*.cpp"
  "${SOURCE_DIR}/zelkon/*.h" "${SOURCE_DIR}/zelkon/*.cpp"
  "${SOURCE_DIR}/zelkfix/*.h" "${SOURCE_DIR}/zelkfix/*.cpp")
list(LENGTH sources count)
if(count LESS 10)
  message(FATAL_ERROR "only ${count} sources found under ${SOURCE_DIR}")
endif()
foreach(source IN LISTS kit)
  if(NOT source IN_LIST sources)
    message(FATAL_ERROR "the kit's source ${source} is missing: the check would pass unseen")
  endif()
endforeach()

# A call: the name, not part of a longer name, then "(" and an argument.
set(call "(^|[^A-Za-z0-9_])(open|openat|openat2|open64|creat|fopen|freopen|fdopen|mkstemp|mkostemp)[ \t]*\\([ \t]*[^) \t]")
set(stream "(^|[^A-Za-z0-9_])(std::)?(basic_)?(i|o)?fstream([^A-Za-z0-9_]|$)")

set(problems "")
foreach(source IN LISTS sources)
  if(source IN_LIST kit)
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    # Comments say what they like.
    string(REGEX REPLACE "//.*$" "" code "${line}")
    if(code MATCHES "${call}" OR code MATCHES "${stream}")
      string(STRIP "${line}" shown)
      string(APPEND problems "\n  ${source}:${number}: ${shown}")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "files opened outside the door (common/files/data_file.cpp):${problems}")
endif()
message(STATUS "${count} sources, every file opened through the door")
