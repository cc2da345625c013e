# Fails when the module MODULE defines a member of the VST 2 classes (the
# effect and editor bases, the VST 2 adapter) or the VST 2 entry point.
# Run with -DNM=<nm> -DMODULE=<file>.
execute_process(COMMAND ${NM} -C --defined-only ${MODULE}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} ${MODULE} failed: ${errors}")
endif()
if(symbols STREQUAL "")
  message(FATAL_ERROR "${NM} lists no symbols in ${MODULE}: stripped?")
endif()
string(REGEX MATCHALL "[^\n]*(AudioEffect|AEffEditor|AEffGUIEditor|Vst2Effect|Vst2Editor|VSTPluginMain)[^\n]*"
       found "${symbols}")
if(found)
  list(LENGTH found count)
  list(JOIN found "\n" lines)
  message(FATAL_ERROR "${MODULE} defines ${count} symbols of the VST 2 adapter:\n${lines}")
endif()
