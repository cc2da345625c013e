# Runs a generator into a scratch file and fails unless it matches the
# committed file byte for byte.
#   cmake -DTOOL=<exe> -DARGS=<arg;...> -DOUTPUT=<scratch> -DEXPECTED=<committed> -P compare_regenerated.cmake
execute_process(COMMAND ${TOOL} ${ARGS} ${OUTPUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${EXPECTED} RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "${OUTPUT} differs from the committed ${EXPECTED}; regenerate it")
endif()
