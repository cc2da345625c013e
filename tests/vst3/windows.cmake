# The VST 3 bundle's host-level check (vst3_host_check.cpp over the test
# host), built for every target from the same source:
# - natively it loads the Linux bundle and renders the reference audio and states;
# - cross-built (64-bit) it loads the Windows bundle under wine and compares
#   bit for bit; the DLL's tables are checked too.
# Included from tests/vst3 natively and from tests/windows once the wine
# settings are known.
if(NOT TARGET VocalEnhancerVst3)
  return()
endif()

add_executable(ve_vst3_host_check ${VE_ROOT}/tests/vst3/vst3_host_check.cpp ${VE_ROOT}/tests/vst3/vst3_test_host.cpp)
target_include_directories(ve_vst3_host_check PRIVATE ${VE_ROOT} ${VE_ROOT}/tests/vst3)
target_link_libraries(ve_vst3_host_check PRIVATE ve_vst3_params ve_params)
set_target_properties(ve_vst3_host_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_dependencies(ve_vst3_host_check VocalEnhancerVst3)

if(NOT CMAKE_CROSSCOMPILING)
  target_link_libraries(ve_vst3_host_check PRIVATE ${CMAKE_DL_LIBS})
  add_test(NAME vst3_host_check
    COMMAND ve_vst3_host_check ${VE_VST3_BUNDLE} --render ${CMAKE_CURRENT_BINARY_DIR}/vst3_reference.bin)
  set_tests_properties(vst3_host_check PROPERTIES TIMEOUT 120)
  return()
endif()

target_link_options(ve_vst3_host_check PRIVATE -static-libgcc -static-libstdc++ -static)
add_test(NAME vst3_dll_exports_and_imports
  COMMAND bash ${VE_ROOT}/tests/windows/check_dll.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:VocalEnhancerVst3>
          GetPluginFactory InitDll ExitDll)
set_tests_properties(vst3_dll_exports_and_imports PROPERTIES LABELS nosan TIMEOUT 30)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  return()
endif()

set(VE_NATIVE_BUILD_DIR ${VE_ROOT}/build/native CACHE PATH "Native build tree that renders the reference audio")
set(vst3_reference ${CMAKE_CURRENT_BINARY_DIR}/native_vst3.bin)
add_test(NAME vst3_native_reference
  COMMAND ${VE_NATIVE_BUILD_DIR}/bin/ve_vst3_host_check ${VE_NATIVE_BUILD_DIR}/vst3/VocalEnhancer.vst3
          --render ${vst3_reference})
set_tests_properties(vst3_native_reference PROPERTIES FIXTURES_SETUP native_vst3 LABELS nosan TIMEOUT 120)
add_test(NAME wine_vst3_host_check
  COMMAND ve_vst3_host_check ${Z}${VE_VST3_BUNDLE} --compare ${Z}${vst3_reference})
set_tests_properties(wine_vst3_host_check PROPERTIES ENVIRONMENT "${wine_env}"
  FIXTURES_REQUIRED "wine;native_vst3" LABELS nosan TIMEOUT 180)

# The panel in a real window: wine in a virtual X server (with_display.sh,
# the display prefix and lock of the other window tests).
if(TARGET ve_panel_scene)
  add_executable(ve_vst3_window_test ${VE_ROOT}/tests/vst3/vst3_window_test.cpp
    ${VE_ROOT}/tests/vst3/vst3_test_host.cpp)
  target_include_directories(ve_vst3_window_test PRIVATE ${VE_ROOT} ${VE_ROOT}/tests/vst3)
  target_link_libraries(ve_vst3_window_test PRIVATE ve_panel_scene)
  target_link_options(ve_vst3_window_test PRIVATE -static-libgcc -static-libstdc++ -static)
  set_target_properties(ve_vst3_window_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  add_dependencies(ve_vst3_window_test VocalEnhancerVst3)
  add_test(NAME wine_vst3_window
    COMMAND bash ${VE_ROOT}/tests/windows/with_display.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
            $<TARGET_FILE:ve_vst3_window_test> ${Z}${VE_VST3_BUNDLE} ${Z}${CMAKE_CURRENT_BINARY_DIR}/wine_vst3_window.bmp)
  set_tests_properties(wine_vst3_window PROPERTIES
    ENVIRONMENT "${wine_env};WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-display"
    FIXTURES_REQUIRED wine RESOURCE_LOCK wine_display LABELS nosan TIMEOUT 180)

  # The panel at its window's DPI (no setContentScaleFactor), in the wine
  # prefixes of 96 and 192 DPI the CLAP tests make (clap.cmake).
  if(TARGET ve_clap_dpi_test)
    add_executable(ve_vst3_dpi_test ${VE_ROOT}/tests/vst3/vst3_dpi_test.cpp ${VE_ROOT}/tests/vst3/vst3_test_host.cpp)
    target_include_directories(ve_vst3_dpi_test PRIVATE ${VE_ROOT} ${VE_ROOT}/tests/vst3)
    target_link_libraries(ve_vst3_dpi_test PRIVATE ve_panel_scene)
    target_link_options(ve_vst3_dpi_test PRIVATE -static-libgcc -static-libstdc++ -static)
    set_target_properties(ve_vst3_dpi_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    add_dependencies(ve_vst3_dpi_test VocalEnhancerVst3)
    foreach(dpi 96 192)
      add_test(NAME wine_vst3_window_at_${dpi}_dpi
        COMMAND bash ${VE_ROOT}/tests/windows/with_display.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
                $<TARGET_FILE:ve_vst3_dpi_test> ${Z}${VE_VST3_BUNDLE} ${dpi})
      set_tests_properties(wine_vst3_window_at_${dpi}_dpi PROPERTIES
        ENVIRONMENT "${wine_env};WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-dpi${dpi};VE_SCREEN=1600x1000"
        FIXTURES_REQUIRED wine_dpi${dpi} RESOURCE_LOCK wine_display LABELS nosan TIMEOUT 180)
    endforeach()
  endif()
endif()
