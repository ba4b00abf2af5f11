# run_in_empty_folder(<label> <program> <folder> <answers> <expected> [NO_ERRORS]
#                     [ARGUMENTS <argument>...])
# For the installation and package checks (cmake -P): runs <program> in <folder>, made anew and
# empty, its answers read from a file holding <answers>. The check fails unless the program
# ends with exit code 0, its output matches the regular expression <expected>, it leaves the
# folder empty and, with NO_ERRORS, it writes nothing on standard error. <label> names the run
# in the failure message.
function(run_in_empty_folder label program folder answers expected)
  cmake_parse_arguments(PARSE_ARGV 5 arg "NO_ERRORS" "" "ARGUMENTS")
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}")
  file(WRITE "${folder}.answers" "${answers}")
  execute_process(
    COMMAND "${program}" ${arg_ARGUMENTS}
    WORKING_DIRECTORY "${folder}"
    INPUT_FILE "${folder}.answers"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors
    TIMEOUT 20)
  if(NOT result EQUAL 0 OR NOT output MATCHES "${expected}"
     OR (arg_NO_ERRORS AND NOT errors STREQUAL ""))
    message(FATAL_ERROR "${label}: exit ${result}\n${output}${errors}")
  endif()
  file(GLOB left "${folder}/*")
  if(left)
    message(FATAL_ERROR "${label} left files behind: ${left}")
  endif()
endfunction()
