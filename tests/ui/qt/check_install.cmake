# Installs the build into a scratch prefix and checks that the programs, the
# desktop entry, the icons and the installed-copy marker land where they
# belong, and that the installed quendra-convert, knowing itself installed
# whatever the prefix, appends in the user's data folder and not beside
# itself.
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
    share/icons/hicolor/16x16/apps/quendra.png
    share/quendra/installed-copy)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env XDG_DATA_HOME=${PREFIX}/data-home
          ${PREFIX}/bin/quendra-convert ${EXAMPLE}
  RESULT_VARIABLE result OUTPUT_VARIABLE summary ERROR_VARIABLE problem)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the installed quendra-convert failed (${result}): ${problem}")
endif()
if(NOT summary MATCHES "appended in ${PREFIX}/data-home/quendra: ")
  message(FATAL_ERROR "the summary does not name the user's data folder: ${summary}")
endif()
file(GLOB beside_program ${PREFIX}/bin/*.dat)
if(beside_program OR NOT EXISTS ${PREFIX}/data-home/quendra/us.dat)
  message(FATAL_ERROR "the installed copy wrote beside itself: ${beside_program}")
endif()
file(REMOVE_RECURSE ${PREFIX})
