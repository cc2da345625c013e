# Fails when a source includes a header of a layer it may not use. Each rule
# names a folder and the top-level folders its sources may include from;
# formats other than VST 2 must not include the VST 2 declarations.
# Run with -DROOT=<source tree>.
set(rules
  "engine:engine"
  "contract:contract engine"
  "platform:platform"
  "vst:vst contract"
  "plugin:plugin contract engine platform"
  "toolkit:toolkit platform"
  "editor:editor contract toolkit platform"
  "formats/lv2:formats/lv2 contract plugin editor toolkit platform engine"
  "formats/clap:formats/clap contract plugin editor toolkit platform engine"
  "formats/vst3:formats/vst3 formats/clap contract plugin editor toolkit platform engine")
set(violations "")
foreach(rule ${rules})
  string(REPLACE ":" ";" fields "${rule}")
  list(GET fields 0 folder)
  list(GET fields 1 allowed)
  string(REPLACE " " ";" allowed "${allowed}")
  if(NOT IS_DIRECTORY ${ROOT}/${folder})
    continue()
  endif()
  file(GLOB_RECURSE sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.c)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*" "\\1" header "${line}")
      if(NOT header MATCHES "/")
        continue() # a file of the same folder
      endif()
      set(ok FALSE)
      foreach(prefix ${allowed})
        string(LENGTH "${prefix}/" length)
        string(SUBSTRING "${header}" 0 ${length} start)
        if(start STREQUAL "${prefix}/")
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        file(RELATIVE_PATH shown ${ROOT} ${source})
        string(APPEND violations "\n  ${shown}: ${header} (${folder} may include ${allowed})")
      endif()
    endforeach()
  endforeach()
endforeach()
if(violations)
  message(FATAL_ERROR "includes across the layers' boundaries:${violations}")
endif()
