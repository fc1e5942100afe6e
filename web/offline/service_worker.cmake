# Writes the site's service worker (sw.js) from sw.js.in: the list of the
# site's files and a version made of their contents, so that a build with
# any file changed gives a service worker the browser sees as new.
#   cmake -DSITE=DIR -DFILES="a.js|b.css|..." -DTEMPLATE=sw.js.in -P service_worker.cmake
string(REPLACE "|" ";" files "${FILES}")
list(SORT files)
set(digests "")
set(QUENDRA_SITE_FILE_LINES "")
foreach(name IN LISTS files)
  file(SHA256 "${SITE}/${name}" digest)
  string(APPEND digests "${name} ${digest}\n")
  string(APPEND QUENDRA_SITE_FILE_LINES "    '${name}',\n")
endforeach()
string(REGEX REPLACE "\n$" "" QUENDRA_SITE_FILE_LINES "${QUENDRA_SITE_FILE_LINES}")
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 QUENDRA_SITE_VERSION)
configure_file("${TEMPLATE}" "${SITE}/sw.js" @ONLY)
