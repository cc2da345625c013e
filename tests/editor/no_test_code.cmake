# Fails when the module MODULE defines a symbol of test code: the headless
# backend and its scripted user, GoogleTest. Run with -DNM=<nm> -DMODULE=<file>.
execute_process(COMMAND ${NM} -C --defined-only ${MODULE}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} ${MODULE} failed: ${errors}")
endif()
if(NOT symbols MATCHES "VSTPluginMain")
  message(FATAL_ERROR "${NM} lists no VSTPluginMain in ${MODULE}: not the plug-in, or stripped")
endif()
string(REGEX MATCHALL "[^\n]*(headless::|ScriptedUser|testing::)[^\n]*" found "${symbols}")
if(found)
  list(LENGTH found count)
  list(JOIN found "\n" lines)
  message(FATAL_ERROR "${MODULE} contains ${count} symbols of test code:\n${lines}")
endif()
