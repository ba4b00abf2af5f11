# Include graph check: the modules of common/, zelkon/ and zelkfix/ (a module is a .h and its
# .cpp) use each other only downwards. Two rules, read from the `#include "..."` lines:
#   - no cycle between modules;
#   - a module uses only modules of its own folder or of a folder below it:
#       common/system, common/values < common/terminal, common/exchange < common/program_end
#       < common/input, common/files < zelkon, zelkfix
#     (system and values, terminal and exchange, and input and files, are side by side and use
#     nothing of each other).
#
# Included from tests/CMakeLists.txt it adds the test; the test runs this same file as a script
# (cmake -P) with SOURCE_DIR set.

cmake_minimum_required(VERSION 3.25)

if(NOT CMAKE_SCRIPT_MODE_FILE)
  add_test(NAME include_graph.points_only_down
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_FILE})
  return()
endif()

set(rank_common/system 0)
set(rank_common/values 0)
set(rank_common/terminal 1)
set(rank_common/exchange 1)
set(rank_common/program_end 2)
set(rank_common/input 3)
set(rank_common/files 3)
set(rank_zelkon 4)
set(rank_zelkfix 4)

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
  "${SOURCE_DIR}/common/*.h" "${SOURCE_DIR}/common/*.cpp"
  "${SOURCE_DIR}/zelkon/*.h" "${SOURCE_DIR}/zelkon/*.cpp"
  "${SOURCE_DIR}/zelkfix/*.h" "${SOURCE_DIR}/zelkfix/*.cpp")
if(NOT sources)
  message(FATAL_ERROR "no sources found under ${SOURCE_DIR}")
endif()

set(modules "")
set(problems "")
foreach(source IN LISTS sources)
  string(REGEX REPLACE "\\.(h|cpp)$" "" module "${source}")
  get_filename_component(folder "${module}" DIRECTORY)
  if(NOT DEFINED rank_${folder})
    string(APPEND problems "\n  ${source}: folder ${folder} has no place in the layer order")
    continue()
  endif()
  list(APPEND modules "${module}")
  file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^#include \"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include \"([^\"]+)\\.h\".*$" "\\1" used "${line}")
    if(used STREQUAL module OR used STREQUAL line)
      continue()
    endif()
    get_filename_component(used_folder "${used}" DIRECTORY)
    if(NOT DEFINED rank_${used_folder})
      continue()  # not one of ours
    endif()
    if(NOT used_folder STREQUAL folder AND NOT rank_${used_folder} LESS rank_${folder})
      string(APPEND problems "\n  ${source} includes ${used}.h, which is not below it")
    endif()
    list(APPEND uses_${module} "${used}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES modules)

# Peel off, again and again, the modules that use nothing left; what stays forms or feeds a
# cycle.
set(left ${modules})
while(left)
  set(peeled "")
  foreach(module IN LISTS left)
    set(waiting FALSE)
    foreach(used IN LISTS uses_${module})
      if(used IN_LIST left)
        set(waiting TRUE)
        break()
      endif()
    endforeach()
    if(NOT waiting)
      list(APPEND peeled "${module}")
    endif()
  endforeach()
  if(NOT peeled)
    break()
  endif()
  list(REMOVE_ITEM left ${peeled})
endwhile()
# Then the ones that nothing left uses, so that only the modules on a cycle stay.
while(left)
  set(used_by_left "")
  foreach(module IN LISTS left)
    list(APPEND used_by_left ${uses_${module}})
  endforeach()
  set(peeled "")
  foreach(module IN LISTS left)
    if(NOT module IN_LIST used_by_left)
      list(APPEND peeled "${module}")
    endif()
  endforeach()
  if(NOT peeled)
    break()
  endif()
  list(REMOVE_ITEM left ${peeled})
endwhile()
foreach(module IN LISTS left)
  set(inside "")
  foreach(used IN LISTS uses_${module})
    if(used IN_LIST left)
      list(APPEND inside "${used}")
    endif()
  endforeach()
  list(JOIN inside ", " inside)
  string(APPEND problems "\n  ${module} is in a cycle, using ${inside}")
endforeach()

if(problems)
  message(FATAL_ERROR "the include graph does not point only down:${problems}")
endif()
list(LENGTH modules count)
message(STATUS "${count} modules, every include points down")
