# Installs the build into a scratch prefix and checks that the programs, the
# desktop entry and the icons land where the desktop looks for them.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path
    bin/quendra
    bin/quendra-convert
    share/applications/quendra.desktop
    share/icons/hicolor/32x32/apps/quendra.png
    share/icons/hicolor/16x16/apps/quendra.png)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
