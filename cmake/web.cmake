# The site: the program built with emscripten for a web browser, on the
# browser backend (platform/backends/web), with a page, a manifest and a
# service worker of our own (web/). Included by CMakeLists.txt when
# KALMIR_WEB is on; scripts/build-web configures and builds it.
#
# The program's blocking waits and key reads stay as they are: ASYNCIFY lets
# them hand control back to the browser while they wait.

kalmir_library(kalmir_backend_web platform/backends/web EXCLUDE web_main.cpp web_templates.cpp
  USES kalmir_seam PRIVATE_USES kalmir_playback kalmir_web_keys kalmir_web_context_clock)
set(KALMIR_WEB_JS_LIBRARIES web_core.js web_display.js web_sound.js web_storage.js)
list(TRANSFORM KALMIR_WEB_JS_LIBRARIES PREPEND ${CMAKE_SOURCE_DIR}/platform/backends/web/)
foreach(library ${KALMIR_WEB_JS_LIBRARIES})
  target_link_options(kalmir_backend_web INTERFACE "SHELL:--js-library ${library}")
endforeach()

# The tone worklet's synth: the program's own, built on its own as a small
# WebAssembly module with no JavaScript of its own, which the worklet
# (web/tone-worklet.js) runs on the audio rendering thread.
add_executable(kalmir_tone_synth platform/backends/web/tone_worklet/tone_worklet.cpp)
target_link_libraries(kalmir_tone_synth PRIVATE kalmir_playback)
set_target_properties(kalmir_tone_synth PROPERTIES OUTPUT_NAME tone-synth SUFFIX .wasm)
target_compile_options(kalmir_tone_synth PRIVATE -fno-exceptions)
target_link_options(kalmir_tone_synth PRIVATE --no-entry -sSTANDALONE_WASM -sINITIAL_MEMORY=1048576
  -sTOTAL_STACK=65536 -sALLOW_MEMORY_GROWTH=0 -fno-exceptions)

# The entry point, and the functions the page's Templates panel calls
# (web_templates.cpp), which sit above the backend as main does.
add_executable(kalmir_web platform/backends/web/web_main.cpp
  platform/backends/web/web_templates.cpp)
set_target_properties(kalmir_web PROPERTIES OUTPUT_NAME kalmir SUFFIX .js
  LINK_DEPENDS "${KALMIR_WEB_JS_LIBRARIES}")
target_link_libraries(kalmir_web PRIVATE kalmir_driver kalmir_backend_web kalmir_templates_text)
target_link_options(kalmir_web PRIVATE
  -sASYNCIFY
  # Only the waits that reach the browser unwind; the rest of the program
  # runs as plain code.
  "-sASYNCIFY_IMPORTS=['kalmir_web_wait','kalmir_web_storage_persist','kalmir_web_storage_refresh']"
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=33554432
  -sTOTAL_STACK=1048576
  -sASYNCIFY_STACK_SIZE=65536
  -sINVOKE_RUN=0
  -sMODULARIZE=0
  "-sEXPORTED_RUNTIME_METHODS=['callMain','FS','IDBFS']"
  -lidbfs.js)

# The site's folder: the page, the manifest, the service worker and icons
# beside the program's .js and .wasm.
set(KALMIR_SITE_DIR ${CMAKE_BINARY_DIR}/site)
file(GLOB KALMIR_SITE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
add_custom_target(site ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KALMIR_SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KALMIR_SITE_FILES} ${KALMIR_SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE_DIR:kalmir_web>/kalmir.js
          $<TARGET_FILE_DIR:kalmir_web>/kalmir.wasm $<TARGET_FILE:kalmir_tone_synth>
          ${CMAKE_SOURCE_DIR}/dist/kalmir.svg
          ${CMAKE_SOURCE_DIR}/dist/kalmir-128.png ${CMAKE_SOURCE_DIR}/dist/kalmir-48.png
          ${KALMIR_SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/service-worker.js ${KALMIR_SITE_DIR}
  COMMAND ${CMAKE_COMMAND} -DSITE=${KALMIR_SITE_DIR}
          "-DFILES=index.html;page.js;kalmir.js;kalmir.wasm;tone-worklet.js;tone-synth.wasm;manifest.webmanifest"
          -P ${CMAKE_SOURCE_DIR}/cmake/web_site_version.cmake
  DEPENDS kalmir_web kalmir_tone_synth ${KALMIR_SITE_FILES}
  VERBATIM)
