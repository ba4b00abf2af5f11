# The Debian package zelk-tools, built by CPack from the installation rules: both programs
# in /usr/bin (stripped, without .comment), their compressed manual pages and the copyright
# file, which `cmake --install` also installs, and the package's own changelog and lintian
# override, which only the package holds (the component `debian`, outside a full install).
#   cpack --config <build>/CPackConfig.cmake    (or: cmake --workflow --preset package)
# Included from the top-level CMakeLists.txt after the install rules of the programs.

set(ZELK_PACKAGE zelk-tools)
set(ZELK_CONTACT "zelk-tools developers <maintainers@zelk-tools.invalid>")
set(zelk_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${ZELK_PACKAGE})
set(zelk_generated ${PROJECT_BINARY_DIR}/packaging)

# copyright: the licence in Debian's machine-readable form (MIT is "Expat" there; an empty
# line of the licence text becomes " .").
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE zelk_license_lines)
list(FILTER zelk_license_lines EXCLUDE REGEX "^(MIT License|Copyright .*)$")
set(zelk_license "")
set(zelk_blank OFF)
foreach(line IN LISTS zelk_license_lines)
  if(line STREQUAL "")
    set(zelk_blank ON)
  else()
    if(zelk_blank AND NOT zelk_license STREQUAL "")
      string(APPEND zelk_license " .\n")
    endif()
    string(APPEND zelk_license " ${line}\n")
    set(zelk_blank OFF)
  endif()
endforeach()
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE zelk_copyright REGEX "^Copyright ")
string(REGEX REPLACE "^Copyright " "" zelk_copyright "${zelk_copyright}")
file(WRITE ${zelk_generated}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${ZELK_PACKAGE}\n"
  "Upstream-Contact: ${ZELK_CONTACT}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${zelk_copyright}\n"
  "License: Expat\n"
  "${zelk_license}")

# changelog.gz: one entry for this version. Its date is SOURCE_DATE_EPOCH when that is set
# (reproducible builds), otherwise the time of configuring.
string(TIMESTAMP zelk_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${zelk_generated}/changelog
  "${ZELK_PACKAGE} (${PROJECT_VERSION}) unstable; urgency=medium\n"
  "\n"
  "  * Release ${PROJECT_VERSION}.\n"
  "\n"
  " -- ${ZELK_CONTACT}  ${zelk_changelog_date}\n")
execute_process(
  COMMAND ${ZELK_GZIP} -9n -c ${zelk_generated}/changelog
  OUTPUT_FILE ${zelk_generated}/changelog.gz
  RESULT_VARIABLE zelk_gzip_result)
if(NOT zelk_gzip_result EQUAL 0)
  message(FATAL_ERROR "gzip of the changelog failed: ${zelk_gzip_result}")
endif()
install(FILES ${zelk_generated}/copyright DESTINATION ${zelk_docdir})
install(FILES ${zelk_generated}/changelog.gz DESTINATION ${zelk_docdir}
  COMPONENT debian EXCLUDE_FROM_ALL)

# The package is filed under games, the game's own section, but it holds no game to play:
# its programs are the operator's tools for the game's data files, started from a shell like
# any other command, so they are in /usr/bin and not in /usr/games. lintian's tag for a games
# package without a game is overridden for that reason. The editor's caution screen spells
# ABSOLUTLY as the game's operators have always read it.
file(WRITE ${zelk_generated}/lintian-overrides
  "# Maintenance tools of a game's data files, not a game: they live in /usr/bin.\n"
  "${ZELK_PACKAGE}: package-section-games-but-contains-no-game\n"
  "# The caution screen's text, word for word as the game's operators know it.\n"
  "${ZELK_PACKAGE}: spelling-error-in-binary ABSOLUTLY ABSOLUTELY [usr/bin/zelkon]\n")
install(FILES ${zelk_generated}/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
  RENAME ${ZELK_PACKAGE} COMPONENT debian EXCLUDE_FROM_ALL)

# The dependencies (libc6, libstdc++6, ...) come from dpkg-shlibdeps (package dpkg-dev);
# without it CPack would quietly build a package that depends on nothing, so
# cpack_options.cmake stops packaging instead.
find_program(ZELK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT ZELK_DPKG_SHLIBDEPS)
  message(STATUS "Debian package: dpkg-shlibdeps not found (package dpkg-dev); cpack will "
                 "refuse to build the package without it")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ZELK_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the zelk-tools developers")
set(CPACK_PACKAGE_CONTACT ${ZELK_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "maintenance programs for the data files of ZELK TAVOX")
set(CPACK_PACKAGE_DESCRIPTION
  "zelkon is the interactive editor of the cell file and the roster of a\n"
  "ZELK TAVOX game: it views and changes any field of any cell, lists the\n"
  "players and deletes one of them. zelkfix is the repair program: it clears\n"
  "the other persons of every cell, resets the news and mail files to their\n"
  "heading lines, or renumbers the cells; it also prints the cell block as a\n"
  "graph for Graphviz to draw.\n"
  "\n"
  "Both are text-mode programs for the game's operator. They work on the files\n"
  "of the current folder, on a terminal or driven from a script.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# The full installation and the package-only files.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
  "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZELK_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# zelkfix --map prints a graph for Graphviz to draw; the programs do not link it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS graphviz)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_options.cmake)
include(CPack)
