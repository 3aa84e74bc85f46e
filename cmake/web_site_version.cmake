# Run as a script by the site's build (cmake/web.cmake): writes the site's
# version, a hash of its files, into the service worker in SITE, so that a
# changed site is a new service worker.
#   cmake -DSITE=<dir> -DFILES=<names;...> -P web_site_version.cmake
set(all "")
foreach(name ${FILES})
  file(SHA256 ${SITE}/${name} hash)
  string(APPEND all "${hash}")
endforeach()
string(SHA256 version "${all}")
string(SUBSTRING "${version}" 0 16 version)
file(READ ${SITE}/service-worker.js worker)
string(REGEX REPLACE "const VERSION = '[^']*';" "const VERSION = '${version}';" worker "${worker}")
file(WRITE ${SITE}/service-worker.js "${worker}")
