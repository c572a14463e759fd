# Puts beside the Windows programs in bin/ what they load at run time: the Qt and
# curl libraries, the compiler's runtime and Qt's Windows platform plugin. The
# folder then runs as it is, under Wine or on Windows, and is what the zip holds.
set(_bin "${CMAKE_BINARY_DIR}/bin")
set(_deps "${VEXTO_WIN_DEPS}")
if(NOT EXISTS "${_deps}/bin/Qt6Core.dll")
  message(FATAL_ERROR "VEXTO_WIN_DEPS (${_deps}) holds no Windows Qt: run scripts/windows-deps")
endif()

# The compiler's own libraries, where Debian's mingw-w64 keeps them.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE _libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll
                OUTPUT_VARIABLE _libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
find_file(_winpthread libwinpthread-1.dll
          PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
foreach(_file IN ITEMS "${_libstdcxx}" "${_libgcc}" "${_winpthread}")
  if(NOT EXISTS "${_file}")
    message(FATAL_ERROR "mingw-w64 runtime library not found: ${_file}")
  endif()
endforeach()

set(VEXTO_WINDOWS_DLLS
  "${_deps}/bin/Qt6Core.dll" "${_deps}/bin/Qt6Gui.dll" "${_deps}/bin/Qt6Widgets.dll"
  "${_deps}/bin/libcurl.dll"
  "${_libstdcxx}" "${_libgcc}" "${_winpthread}")
file(COPY ${VEXTO_WINDOWS_DLLS} DESTINATION "${_bin}")
# qminimal.dll: no screen at all, for the tests under Wine; the zip leaves it out.
file(COPY "${_deps}/plugins/platforms/qwindows.dll" "${_deps}/plugins/platforms/qminimal.dll"
     DESTINATION "${_bin}/platforms")
if(EXISTS "${_deps}/plugins/styles/qwindowsvistastyle.dll")
  file(COPY "${_deps}/plugins/styles/qwindowsvistastyle.dll" DESTINATION "${_bin}/styles")
endif()
# Qt's own Portuguese for its dialogs and buttons: the file of Debian's
# qt6-translations-l10n (the same Qt release as the Windows Qt), read from translations/.
set(_qt_pt_br /usr/share/qt6/translations/qtbase_pt_BR.qm)
if(NOT EXISTS "${_qt_pt_br}")
  message(FATAL_ERROR "${_qt_pt_br} not found: run scripts/install-deps (qt6-translations-l10n)")
endif()
file(COPY "${_qt_pt_br}" DESTINATION "${_bin}/translations")
