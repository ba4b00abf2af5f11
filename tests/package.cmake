# Package check: CPack builds the Debian package zelk-tools from this build; its control
# fields are as they should be, its files are in place, and the programs unpacked from it run
# in an empty game folder. lintian, when installed, finds no error in it.
#
# Included from tests/CMakeLists.txt it adds the tests (not to a sanitizer build: the package
# is the release's); they run this same file as a script (cmake -P) with BUILD_DIR, SCRATCH,
# VERSION and, for the lintian check, LINTIAN set.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  find_program(ZELK_DPKG_DEB dpkg-deb)
  if(ZELK_SANITIZE OR NOT ZELK_DPKG_DEB)
    if(NOT ZELK_SANITIZE)
      message(STATUS "Package test: left out, dpkg-deb not found")
    endif()
    return()
  endif()
  add_test(NAME package.builds_and_runs_unpacked
    COMMAND ${CMAKE_COMMAND}
      -DBUILD_DIR=${PROJECT_BINARY_DIR}
      -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/package-check
      -DVERSION=${PROJECT_VERSION}
      -P ${CMAKE_CURRENT_LIST_FILE})
  find_program(ZELK_LINTIAN lintian)
  if(ZELK_LINTIAN)
    add_test(NAME package.lintian_reports_no_error
      COMMAND ${CMAKE_COMMAND}
        -DBUILD_DIR=${PROJECT_BINARY_DIR}
        -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/package-lintian
        -DVERSION=${PROJECT_VERSION}
        -DLINTIAN=${ZELK_LINTIAN}
        -P ${CMAKE_CURRENT_LIST_FILE})
  else()
    message(STATUS "Package test: lintian not found, its check is left out")
  endif()
  return()
endif()

function(run)
  execute_process(COMMAND ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed (${result}):\n${output}${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

# ---- the package ----
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
run(cpack --config "${BUILD_DIR}/CPackConfig.cmake" -B "${SCRATCH}/cpack")
file(GLOB packages "${SCRATCH}/cpack/zelk-tools_*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one zelk-tools_*.deb in ${SCRATCH}/cpack, found: ${packages}")
endif()
set(deb "${packages}")

if(LINTIAN)
  # Errors fail the check; warnings and notes are shown in the test's output (ctest -V).
  execute_process(COMMAND "${LINTIAN}" --tag-display-limit 0 "${deb}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  message("${output}${errors}")
  if(output MATCHES "(^|\n)E: ")
    message(FATAL_ERROR "lintian reports errors in ${deb}")
  endif()
  file(REMOVE_RECURSE "${SCRATCH}")
  return()
endif()

# ---- control fields ----
run(dpkg-deb -I "${deb}")
set(info "${output}")
foreach(field
    "Package: zelk-tools"
    "Version: ${VERSION}"
    "Section: games"
    "Priority: optional"
    "Maintainer: zelk-tools developers <maintainers@zelk-tools.invalid>")
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" pattern "${field}")
  if(NOT info MATCHES "\n ${pattern}\n")
    message(FATAL_ERROR "dpkg-deb -I: no line '${field}' in:\n${info}")
  endif()
endforeach()
if(NOT info MATCHES "\n Depends: ([^\n]*)\n")
  message(FATAL_ERROR "dpkg-deb -I: no Depends field in:\n${info}")
endif()
set(depends "${CMAKE_MATCH_1}")
if(NOT depends MATCHES "(^|, )libc6( |,|$)")
  message(FATAL_ERROR "Depends names no libc6: ${depends}")
endif()
# The summary, then the extended description: its paragraphs indented, separated by " .".
if(NOT info MATCHES "\n Description: maintenance programs for the data files of ZELK TAVOX\n  zelkon is the interactive editor[^\n]*\n(  [^\n]*\n)+  \\.\n  Both are text-mode programs")
  message(FATAL_ERROR "dpkg-deb -I: no extended description in:\n${info}")
endif()

# ---- files ----
set(root "${SCRATCH}/root")
run(dpkg-deb -x "${deb}" "${root}")
foreach(path
    usr/bin/zelkon usr/bin/zelkfix
    usr/share/man/man1/zelkon.1.gz usr/share/man/man1/zelkfix.1.gz
    usr/share/doc/zelk-tools/copyright usr/share/doc/zelk-tools/changelog.gz)
  if(NOT EXISTS "${root}/${path}")
    message(FATAL_ERROR "not in the package: /${path}")
  endif()
endforeach()
# The C++ runtime is a dependency exactly when the programs use the shared one (they are
# normally built with it linked in, ZELK_STATIC_CXX_RUNTIME).
find_program(READELF readelf REQUIRED)
run("${READELF}" -d "${root}/usr/bin/zelkon")
set(shared_runtime FALSE)
if(output MATCHES "NEEDED[^\n]*libstdc\\+\\+\\.so")
  set(shared_runtime TRUE)
endif()
set(runtime_named FALSE)
if(depends MATCHES "(^|, )libstdc\\+\\+6( |,|$)")
  set(runtime_named TRUE)
endif()
if(NOT shared_runtime STREQUAL runtime_named)
  message(FATAL_ERROR "the programs need libstdc++.so: ${shared_runtime}, yet Depends: ${depends}")
endif()
find_program(FILE_COMMAND file)
if(FILE_COMMAND)
  foreach(program zelkon zelkfix)
    run("${FILE_COMMAND}" -b "${root}/usr/bin/${program}")
    if(NOT output MATCHES ", stripped")
      message(FATAL_ERROR "/usr/bin/${program} is not stripped: ${output}")
    endif()
  endforeach()
endif()
file(READ "${root}/usr/share/doc/zelk-tools/copyright" copyright)
if(NOT copyright MATCHES "\nCopyright: 2026 the zelk-tools developers\nLicense: Expat\n")
  message(FATAL_ERROR "copyright file:\n${copyright}")
endif()
run(gzip -dc "${root}/usr/share/doc/zelk-tools/changelog.gz")
if(NOT output MATCHES "^zelk-tools \\(${VERSION}\\) ")
  message(FATAL_ERROR "changelog.gz:\n${output}")
endif()

# ---- the unpacked programs, in an empty game folder, nothing on standard error ----
include(${CMAKE_CURRENT_LIST_DIR}/run_in_empty_folder.cmake)
foreach(program zelkon zelkfix)
  run_in_empty_folder("unpacked ${program} --version" "${root}/usr/bin/${program}"
    "${SCRATCH}/game-${program}" "" "^${program} ${VERSION}\n$" NO_ERRORS ARGUMENTS --version)
endforeach()
run_in_empty_folder("unpacked zelkon" "${root}/usr/bin/zelkon" "${SCRATCH}/game-zelkon"
  "\n3\n" "ZELK TAVOX TOOLS!" NO_ERRORS)
run_in_empty_folder("unpacked zelkfix" "${root}/usr/bin/zelkfix" "${SCRATCH}/game-zelkfix"
  "5\n" "YOU QUIT THE PROGRAM!" NO_ERRORS)

file(REMOVE_RECURSE "${SCRATCH}")
