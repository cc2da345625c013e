# The CLAP plug-in's host-level checks (clap_host_check.cpp over the small
# CLAP host clap_host.cpp), built for every target from the same source:
# - natively it loads the Linux VocalEnhancer.clap, checks it against the
#   VST 2 build and renders the reference audio and state;
# - cross-built it loads the Windows VocalEnhancer.clap under wine and
#   compares with the native build bit for bit; the DLL's tables, the
#   install folder and the panel in a real window are checked too.
# Included from CMakeLists.txt: natively, and for Windows once the wine
# settings are known.
if(NOT TARGET VocalEnhancerClap)
  return()
endif()

add_executable(ve_clap_host_check clap_host_check.cpp clap_host.cpp)
target_link_libraries(ve_clap_host_check PRIVATE ve_params)
set_target_properties(ve_clap_host_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_dependencies(ve_clap_host_check VocalEnhancerClap VocalEnhancer)

if(NOT CMAKE_CROSSCOMPILING)
  target_link_libraries(ve_clap_host_check PRIVATE ${CMAKE_DL_LIBS})
  add_test(NAME clap_host_check
    COMMAND ve_clap_host_check $<TARGET_FILE:VocalEnhancerClap> --vst2 $<TARGET_FILE:VocalEnhancer>)
  set_tests_properties(clap_host_check PROPERTIES TIMEOUT 120)
  return()
endif()

target_link_options(ve_clap_host_check PRIVATE -static-libgcc -static-libstdc++)
target_link_libraries(ve_clap_host_check PRIVATE version)
add_test(NAME clap_dll_exports_and_imports
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check_dll.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:VocalEnhancerClap> clap_entry)
set_tests_properties(clap_dll_exports_and_imports PROPERTIES LABELS nosan TIMEOUT 30)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  return()
endif()

set(VE_NATIVE_BUILD_DIR ${VE_ROOT}/build/native CACHE PATH "Native build tree that renders the reference audio")
set(clap_reference ${CMAKE_CURRENT_BINARY_DIR}/native_clap)
add_test(NAME clap_native_reference
  COMMAND ${VE_NATIVE_BUILD_DIR}/bin/ve_clap_host_check ${VE_NATIVE_BUILD_DIR}/bin/VocalEnhancer.clap
          --vst2 ${VE_NATIVE_BUILD_DIR}/bin/VocalEnhancer.so --render ${clap_reference})
set_tests_properties(clap_native_reference PROPERTIES FIXTURES_SETUP native_clap LABELS nosan TIMEOUT 120)
add_test(NAME wine_clap_host_check
  COMMAND ve_clap_host_check ${Z}$<TARGET_FILE:VocalEnhancerClap> --vst2 ${Z}$<TARGET_FILE:VocalEnhancer>
          --compare ${Z}${clap_reference})
set_tests_properties(wine_clap_host_check PROPERTIES ENVIRONMENT "${wine_env}"
  FIXTURES_REQUIRED "wine;native_clap" LABELS nosan TIMEOUT 180)

add_test(NAME wine_clap_install
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/clap_install_test.sh ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR}
          ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:ve_clap_host_check>)
set_tests_properties(wine_clap_install PROPERTIES ENVIRONMENT "${wine_env}"
  FIXTURES_REQUIRED wine LABELS nosan TIMEOUT 120)

# The panel in a real window: wine in a virtual X server (with_display.sh,
# the display prefix and lock of the VST 2 editor tests), with the host's
# timers and without them.
if(TARGET ve_panel_scene)
  set(clap_display_env ${wine_env} WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-display)
  set(clap_with_display bash ${CMAKE_CURRENT_SOURCE_DIR}/with_display.sh ${CMAKE_CROSSCOMPILING_EMULATOR})
  add_executable(ve_clap_window_test clap_window_test.cpp clap_host.cpp)
  target_link_libraries(ve_clap_window_test PRIVATE ve_panel_scene)
  target_link_options(ve_clap_window_test PRIVATE -static-libgcc -static-libstdc++)
  set_target_properties(ve_clap_window_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  add_dependencies(ve_clap_window_test VocalEnhancerClap)
  foreach(variant "" "--no-host-timers")
    if(variant)
      set(name wine_clap_window_without_host_timers)
    else()
      set(name wine_clap_window)
    endif()
    add_test(NAME ${name}
      COMMAND ${clap_with_display} $<TARGET_FILE:ve_clap_window_test>
              ${Z}$<TARGET_FILE:VocalEnhancerClap> ${Z}${CMAKE_CURRENT_BINARY_DIR}/${name}.bmp ${variant})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${clap_display_env}"
      FIXTURES_REQUIRED wine RESOURCE_LOCK wine_display LABELS nosan TIMEOUT 180)
  endforeach()

  # The panel at its window's DPI (no gui.set_scale): wine prefixes of their
  # own whose LogPixels is 96 and 192.
  add_executable(ve_clap_dpi_test clap_dpi_test.cpp clap_host.cpp)
  target_link_libraries(ve_clap_dpi_test PRIVATE ve_panel_scene)
  target_link_options(ve_clap_dpi_test PRIVATE -static-libgcc -static-libstdc++)
  set_target_properties(ve_clap_dpi_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  add_dependencies(ve_clap_dpi_test VocalEnhancerClap)
  list(APPEND wine_clones dpi96 dpi192)
  foreach(dpi 96 192)
    # A screen that holds the panel at 2.
    set(dpi_env ${wine_env} WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-dpi${dpi} VE_SCREEN=1600x1000)
    add_test(NAME wine_clap_dpi_prefix_${dpi}
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/dpi_prefix.sh ${CMAKE_CROSSCOMPILING_EMULATOR} ${dpi})
    set_tests_properties(wine_clap_dpi_prefix_${dpi} PROPERTIES ENVIRONMENT "${dpi_env}"
      FIXTURES_REQUIRED wine FIXTURES_SETUP wine_dpi${dpi} LABELS nosan TIMEOUT 240)
    add_test(NAME wine_clap_window_at_${dpi}_dpi
      COMMAND ${clap_with_display} $<TARGET_FILE:ve_clap_dpi_test> ${Z}$<TARGET_FILE:VocalEnhancerClap> ${dpi})
    set_tests_properties(wine_clap_window_at_${dpi}_dpi PROPERTIES ENVIRONMENT "${dpi_env}"
      FIXTURES_REQUIRED wine_dpi${dpi} RESOURCE_LOCK wine_display LABELS nosan TIMEOUT 180)
  endforeach()
endif()
