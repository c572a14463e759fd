# Read into Qt's own build of its Windows libraries (scripts/windows-deps passes it as
# CMAKE_PROJECT_QtBase_INCLUDE), to cut that build's processor time, the longest step of
# a new machine's first `make check`, without changing what Qt does:
# - HarfBuzz, which Qt builds as 55 separate sources, is built as the one source its own
#   project also supports (its harfbuzz.cc amalgamation): 87 s of CPU instead of 390 s.
# - The Windows platform plugin, which Qt builds without a precompiled header, uses the
#   one Qt's Gui module is built with: 270 s of CPU instead of 570 s.
# The targets exist only once Qt's whole tree is read, hence the deferred call.
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _vexto_qt_build_targets)

function(_vexto_qt_build_targets)
  if(TARGET BundledHarfbuzz)
    set_target_properties(BundledHarfbuzz PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  endif()
  if(TARGET QWindowsIntegrationPlugin)
    target_precompile_headers(QWindowsIntegrationPlugin PRIVATE
      "${CMAKE_SOURCE_DIR}/src/gui/kernel/qt_gui_pch.h")
  endif()
endfunction()
