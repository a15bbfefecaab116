# Runs the theme dump program and compares its output with the checked-in expectation.
execute_process(COMMAND ${TOOL} ${ARGS} OUTPUT_FILE ${ACTUAL} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TOOL} ${ARGS} failed: ${result}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EXPECTED} ${ACTUAL} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${ACTUAL} differs from ${EXPECTED}; review with: diff ${EXPECTED} ${ACTUAL}")
endif()
