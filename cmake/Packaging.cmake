# `make package`: a Debian package of both programs built with CPack's DEB
# generator, with the files Debian asks of every package (copyright and
# changelog under /usr/share/doc/quendra) and Depends computed from the
# shared libraries the programs use (dpkg-shlibdeps).

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/quendra)
set(package_changelog ${CMAKE_BINARY_DIR}/package/changelog.gz)
add_custom_command(OUTPUT ${package_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/assets/package/changelog > ${package_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/assets/package/changelog
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${package_changelog})
install(FILES ${PROJECT_SOURCE_DIR}/assets/package/copyright ${package_changelog} DESTINATION ${doc_dir})

# Manual pages, compressed as Debian wants them.
foreach(page quendra quendra-convert)
  set(compressed ${CMAKE_BINARY_DIR}/package/${page}.1.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/assets/man/${page}.1 > ${compressed}
    DEPENDS ${PROJECT_SOURCE_DIR}/assets/man/${page}.1
    VERBATIM)
  list(APPEND manual_pages ${compressed})
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${manual_pages})
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quendra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quendra developers")
set(CPACK_PACKAGE_CONTACT "Quendra maintainers <maintainers@quendra.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts [vell] cheat databases into the Tisko! format")
set(CPACK_PACKAGE_DESCRIPTION
  "Quendra reads a cheat-code database in the [vell] format (codelist.inf)\n\
and appends one record per game to the Tisko! region files pale.dat,\n\
jap.dat and us.dat in the user's data folder. It comes as a small window,\n\
quendra, and as a command-line converter, quendra-convert.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
