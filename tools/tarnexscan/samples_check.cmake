# tarnexscan on the sample tree: exit status 1 and the five sample finds.
execute_process(COMMAND ${TOOL} --db ${DB} ${TREE} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT status EQUAL 1)
  message(FATAL_ERROR "exit status ${status}, expected 1\n${out}${err}")
endif()
string(REGEX MATCHALL "[^\n]* FOUND\n" finds "${out}")
list(LENGTH finds count)
if(NOT count EQUAL 5)
  message(FATAL_ERROR "${count} finds, expected 5\n${out}")
endif()
