# The installed program: the binary, its desktop entry and icons, the manual
# page, the AppStream metainfo and the licence notices of the embedded fonts
# and glyphs; and the Debian package made from them with CPack.
include(GNUInstallDirs)

set(KALMIR_APP_ID org.kalmir.kalmir)
set(KALMIR_RELEASE_DATE 2026-12-12)  # of the release named by PROJECT_VERSION

configure_file(dist/kalmir.1.in ${CMAKE_BINARY_DIR}/dist/kalmir.1 @ONLY)
configure_file(dist/${KALMIR_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/dist/${KALMIR_APP_ID}.metainfo.xml @ONLY)

install(TARGETS kalmir RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES dist/${KALMIR_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES dist/kalmir.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${KALMIR_APP_ID}.svg)
foreach(size 48 128)
  install(FILES dist/kalmir-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${KALMIR_APP_ID}.png)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/dist/kalmir.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/dist/${KALMIR_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/fonts/README DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME hershey-fonts.txt)
install(FILES data/glyphs/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME unifont.md)

# The Debian package: `cpack -G DEB` in a Release build. Its dependencies are
# read off the binary by dpkg-shlibdeps, never written by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalmir)
set(CPACK_PACKAGE_VENDOR "KALMIR")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-hypnosis session with your own suggestion phrases")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "KALMIR developers <kalmir@localhost>")
# The long description; CPack puts the summary above it.
set(CPACK_PACKAGE_DESCRIPTION
    "KALMIR runs one self-hypnosis session in five stages, full screen: two
information pages and a form in text mode, where you type one to ten
suggestion phrases or recall them from a template file, then a tunnel of
rectangles around induction words with falling tones, your phrases, and the
awakening lines.")
include(CPack)
