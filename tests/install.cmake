# Installation check: `cmake --install` of this build into a fresh prefix puts both programs and
# the sample generator, their compressed manual pages and the copyright file in the usual
# places and nothing else (the changelog and the lintian override are the package's alone), the
# README names each of those files, and the installed programs run from any folder.
#
# Included from tests/CMakeLists.txt it adds the test; the test runs this same file as a
# script (cmake -P) with BUILD_DIR, PREFIX, BINDIR, MANDIR, DOCDIR and README set.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  include(GNUInstallDirs)
  add_test(NAME install.puts_programs_and_manual_pages
    COMMAND ${CMAKE_COMMAND}
      -DBUILD_DIR=${PROJECT_BINARY_DIR}
      -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-check
      -DBINDIR=${CMAKE_INSTALL_BINDIR}
      -DMANDIR=${CMAKE_INSTALL_MANDIR}
      -DDOCDIR=${CMAKE_INSTALL_DATAROOTDIR}/doc/zelk-tools
      -DREADME=${PROJECT_SOURCE_DIR}/README.md
      -P ${CMAKE_CURRENT_LIST_FILE})
  return()
endif()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(
  COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

set(programs zelkon zelkfix zelk-sample)
foreach(program IN LISTS programs)
  set(path "${PREFIX}/${BINDIR}/${program}")
  if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

# The manual pages are compressed, without a name or time stamp in the gzip header.
foreach(page IN LISTS programs)
  set(path "${PREFIX}/${MANDIR}/man1/${page}.1.gz")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
  execute_process(COMMAND gzip -dc "${path}" RESULT_VARIABLE result OUTPUT_VARIABLE text)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${path} is not a gzip file (${result})")
  endif()
  string(TOUPPER "${page}" title)
  if(NOT text MATCHES "^\\.TH ${title} 1( |\n)")
    message(FATAL_ERROR "${path} does not start with .TH ${title} 1")
  endif()
  file(READ "${path}" header LIMIT 9 HEX)
  if(NOT header MATCHES "^1f8b08000000000002")
    message(FATAL_ERROR "${path}: not compressed with gzip -9n (header ${header})")
  endif()
endforeach()

set(path "${PREFIX}/${DOCDIR}/copyright")
if(NOT EXISTS "${path}")
  message(FATAL_ERROR "not installed: ${path}")
endif()

# cmake --install lists every file it installed in the build's install_manifest.txt, the list
# to remove for an uninstall: these seven files, each named in the README under the prefix.
set(expected "${DOCDIR}/copyright")
foreach(program IN LISTS programs)
  list(APPEND expected "${BINDIR}/${program}" "${MANDIR}/man1/${program}.1.gz")
endforeach()
file(STRINGS "${BUILD_DIR}/install_manifest.txt" manifest)
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" prefix_pattern "${PREFIX}")
list(TRANSFORM manifest REPLACE "^${prefix_pattern}/" "")
list(SORT manifest)
list(SORT expected)
if(NOT manifest STREQUAL expected)
  message(FATAL_ERROR "install_manifest.txt lists:\n${manifest}\nexpected:\n${expected}")
endif()
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed:\n${installed}\nexpected:\n${expected}")
endif()
file(READ "${README}" readme)
foreach(path IN LISTS expected)
  string(FIND "${readme}" "`${path}`" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the README does not name the installed file `${path}`")
  endif()
endforeach()
# man finds the pages once the installed programs' folder is on the PATH (where man is there).
find_program(man_program man)
if(man_program)
  execute_process(
    COMMAND env "PATH=${PREFIX}/${BINDIR}:/usr/bin:/bin" MANPATH= ${man_program} -w zelkfix
    RESULT_VARIABLE result OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT found STREQUAL "${PREFIX}/${MANDIR}/man1/zelkfix.1.gz")
    message(FATAL_ERROR "man -w zelkfix with ${PREFIX}/${BINDIR} on the PATH: '${found}'")
  endif()
endif()

# The installed programs run in an empty folder far from the build, their answers read from
# redirected input: the editor's title screen and exit choice, the repair program's quit
# choice; each ends with exit code 0 and leaves the folder empty.
include(${CMAKE_CURRENT_LIST_DIR}/run_in_empty_folder.cmake)
run_in_empty_folder("installed zelkon" "${PREFIX}/${BINDIR}/zelkon" "${PREFIX}/game-zelkon"
  "\n3\n" "ZELK TAVOX TOOLS!")
run_in_empty_folder("installed zelkfix" "${PREFIX}/${BINDIR}/zelkfix" "${PREFIX}/game-zelkfix"
  "5\n" "YOU QUIT THE PROGRAM!")
# The installed sample generator writes its game into a new folder there.
execute_process(COMMAND "${PREFIX}/${BINDIR}/zelk-sample" "${PREFIX}/sample"
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT EXISTS "${PREFIX}/sample/ZELK.DAT")
  message(FATAL_ERROR "installed zelk-sample: exit ${result}: ${errors}")
endif()

file(REMOVE_RECURSE "${PREFIX}")
