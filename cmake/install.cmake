# The installed program: the binary, its desktop entry and icons, the manual
# page, the AppStream metainfo and the licence notices of the embedded fonts
# and glyphs; and the Debian package made from them with CPack.
include(GNUInstallDirs)

set(KALMIR_APP_ID org.kalmir.kalmir)
set(KALMIR_RELEASE_DATE 2026-12-12)  # of the release named by PROJECT_VERSION
set(KALMIR_RELEASE_DATE_RFC2822 "Sat, 12 Dec 2026 12:00:00 +0000")  # the same, for the changelog
# Whoever publishes the package names themselves here; the reserved .invalid
# domain says plainly that the default is no mailbox.
set(KALMIR_PACKAGE_MAINTAINER "The KALMIR developers <kalmir@kalmir.invalid>"
    CACHE STRING "The Debian package's Maintainer field")

configure_file(dist/kalmir.1.in ${CMAKE_BINARY_DIR}/dist/kalmir.1 @ONLY)
configure_file(dist/${KALMIR_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/dist/${KALMIR_APP_ID}.metainfo.xml @ONLY)
configure_file(dist/changelog.in ${CMAKE_BINARY_DIR}/dist/changelog @ONLY)

# The manual page and the changelog are installed compressed, as Debian wants
# them: gzip -9n leaves the name and time out, so a build gives the same bytes.
set(KALMIR_COMPRESSED_DOCS ${CMAKE_BINARY_DIR}/dist/kalmir.1.gz ${CMAKE_BINARY_DIR}/dist/changelog.gz)
foreach(compressed ${KALMIR_COMPRESSED_DOCS})
  string(REGEX REPLACE "\\.gz$" "" plain ${compressed})
  add_custom_command(OUTPUT ${compressed} COMMAND gzip -9nkf ${plain} DEPENDS ${plain} VERBATIM)
endforeach()
add_custom_target(kalmir_compressed_docs ALL DEPENDS ${KALMIR_COMPRESSED_DOCS})

install(TARGETS kalmir RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The render's helper, which `kalmir render` runs (KALMIR_HELPER_DIR); the
# package's dependencies on FFmpeg's libraries are read off it.
install(TARGETS kalmir-render RUNTIME DESTINATION ${KALMIR_HELPER_DIR})
# The compilers' version strings, which the package has no use for, go when
# the binaries are stripped, as Debian's own packages have them go.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  foreach(binary ${CMAKE_INSTALL_BINDIR}/kalmir ${KALMIR_HELPER_DIR}/kalmir-render)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${binary}\")
  endforeach()
endif()")
install(FILES dist/${KALMIR_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES dist/kalmir.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${KALMIR_APP_ID}.svg)
foreach(size 16 24 32 48 64 128)
  install(FILES dist/kalmir-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${KALMIR_APP_ID}.png)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/dist/kalmir.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/dist/${KALMIR_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/fonts/README DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME hershey-fonts.txt)
install(FILES data/glyphs/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME unifont.md)
# Lintian reads an 8-byte piece of the message "... is not a code page 437
# character", which the compiler builds from immediates, as a misspelling.
install(FILES dist/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME kalmir)
# Each piece of the program with its licence, in Debian's machine-readable form.
install(FILES dist/copyright ${CMAKE_BINARY_DIR}/dist/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KALMIR_PACKAGE_MAINTAINER}")
# The long description; CPack puts the summary above it.
set(CPACK_PACKAGE_DESCRIPTION
    "KALMIR runs one self-hypnosis session in five stages, full screen: two
information pages and a form in text mode, where you type one to ten
suggestion phrases or recall them from a template file, then a tunnel of
rectangles around induction words with falling tones, your phrases, and the
awakening lines.")
include(CPack)
