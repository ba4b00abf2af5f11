# ZELK_HARDENING: builds every target with the hardening flags of a fully hardened Debian
# package (DEB_BUILD_MAINT_OPTIONS=hardening=+all): fortified C library calls, a strong stack
# protector, format checks, RELRO with immediate binding (BIND_NOW), position-independent
# executables, plus stack clash protection and control-flow protection, which newer Debian
# releases add to that set. Only the hardening flags are taken: the optimisation and the debug
# information stay the build type's.
#
# The flags come from dpkg-buildflags when it is installed (package dpkg-dev): they are the
# ones that hardening=+all adds to what hardening=-all gives, so that its other flags (-O2, -g,
# the file prefix map) stay out. Without it, the same flags come from a fixed list.
#
# The fortified calls need an optimising build: they are left out of a Debug build, or of one
# without a build type, whose compilers would warn that they do nothing there.
# Included from the top-level CMakeLists.txt before any target is defined.

option(ZELK_HARDENING
  "Build with the hardening flags of a fully hardened Debian package (the release preset's)" OFF)
# True in the build types that optimise.
set(zelk_optimising "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
if(NOT ZELK_HARDENING)
  return()
endif()

# Sets <out> to the words of dpkg-buildflags --get <variable> with hardening=+all that
# hardening=-all does not give; <ok> to FALSE when dpkg-buildflags fails.
function(zelk_dpkg_hardening_flags variable out ok)
  foreach(features all none)
    set(option +all)
    if(features STREQUAL "none")
      set(option -all)
    endif()
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=${option}
              ${ZELK_DPKG_BUILDFLAGS} --get ${variable}
      RESULT_VARIABLE result OUTPUT_VARIABLE flags ERROR_VARIABLE errors
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT result EQUAL 0)
      message(STATUS "Hardening: dpkg-buildflags --get ${variable} failed (${result}): ${errors}")
      set(${ok} FALSE PARENT_SCOPE)
      return()
    endif()
    separate_arguments(flags_${features} UNIX_COMMAND "${flags}")
  endforeach()
  if(flags_none)
    list(REMOVE_ITEM flags_all ${flags_none})
  endif()
  set(${out} ${flags_all} PARENT_SCOPE)
  set(${ok} TRUE PARENT_SCOPE)
endfunction()

find_program(ZELK_DPKG_BUILDFLAGS dpkg-buildflags)
set(zelk_flags_found FALSE)
if(ZELK_DPKG_BUILDFLAGS)
  zelk_dpkg_hardening_flags(CPPFLAGS zelk_hardening_preprocessor cpp_ok)
  zelk_dpkg_hardening_flags(CXXFLAGS zelk_hardening_compile cxx_ok)
  zelk_dpkg_hardening_flags(LDFLAGS zelk_hardening_link ld_ok)
  if(cpp_ok AND cxx_ok AND ld_ok)
    set(zelk_flags_found TRUE)
    set(zelk_hardening_source "dpkg-buildflags")
  endif()
endif()
if(NOT zelk_flags_found)
  # What hardening=+all gives on Debian 12, whose compilers build position-independent
  # executables by default; -fPIE and -pie ask for that elsewhere.
  set(zelk_hardening_preprocessor -D_FORTIFY_SOURCE=2)
  set(zelk_hardening_compile -fstack-protector-strong -Wformat -Werror=format-security -fPIE)
  set(zelk_hardening_link -Wl,-z,relro -Wl,-z,now -pie)
  set(zelk_hardening_source "the fixed list (dpkg-buildflags not found)")
endif()

# Newer Debian releases add these two; a compiler or target without them goes without.
include(CheckCXXCompilerFlag)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "ZELK_HAS${flag}" supported)
  check_cxx_compiler_flag(${flag} ${supported})
  if(${supported})
    list(APPEND zelk_hardening_compile ${flag})
  endif()
endforeach()
list(REMOVE_DUPLICATES zelk_hardening_compile)

foreach(flag IN LISTS zelk_hardening_preprocessor)
  add_compile_options("$<${zelk_optimising}:${flag}>")
endforeach()
add_compile_options(${zelk_hardening_compile})
add_link_options(${zelk_hardening_link})

string(JOIN " " zelk_hardening_summary
  ${zelk_hardening_preprocessor} ${zelk_hardening_compile} ${zelk_hardening_link})
message(STATUS "Hardening: ${zelk_hardening_summary} (from ${zelk_hardening_source}; "
               "${zelk_hardening_preprocessor} only in optimising builds)")
