# The text-mode glyph set, embedded in the program at build time.
#
# Included by the root CMakeLists.txt, it adds a build step that turns
# data/glyphs/cp437-8x16.hex into a C++ source under KALMIR_GENERATED_DIR.
# Run as a script (cmake -DIN=... -DOUT=... -P glyphs.cmake) it is that step.

if(CMAKE_SCRIPT_MODE_FILE)
  file(STRINGS "${IN}" lines)
  list(LENGTH lines count)
  if(NOT count EQUAL 256)
    message(FATAL_ERROR "${IN}: expected 256 glyph lines, found ${count}")
  endif()
  set(glyphs "")
  set(points "")
  set(code 0)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([0-9A-Fa-f]+):([0-9A-Fa-f]+)$")
      message(FATAL_ERROR "${IN}: line for code ${code} is not a .hex glyph: ${line}")
    endif()
    set(point "${CMAKE_MATCH_1}")
    set(bits "${CMAKE_MATCH_2}")
    string(LENGTH "${bits}" width)
    if(NOT width EQUAL 32)
      message(FATAL_ERROR "${IN}: glyph for code ${code} is not 8x16 pixels")
    endif()
    set(rows "")
    foreach(r RANGE 0 15)
      math(EXPR at "${r} * 2")
      string(SUBSTRING "${bits}" ${at} 2 byte)
      string(APPEND rows "0x${byte},")
    endforeach()
    string(APPEND glyphs "    {{${rows}}},  // ${code}\n")
    string(APPEND points "0x${point},")
    math(EXPR code "${code} + 1")
  endforeach()
  file(WRITE "${OUT}.tmp"
"// Generated from data/glyphs/cp437-8x16.hex by cmake/glyphs.cmake; do not edit.
#include \"platform/playback/text_renderer.h\"

namespace kalmir {

const std::array<Glyph, 256> kCp437Glyphs = {{
${glyphs}}};

const std::array<char32_t, 256> kCp437GlyphCodePoints = {
    ${points}};

}  // namespace kalmir
")
  file(RENAME "${OUT}.tmp" "${OUT}")
  return()
endif()

set(KALMIR_GLYPHS_HEX ${CMAKE_CURRENT_SOURCE_DIR}/data/glyphs/cp437-8x16.hex)
set(KALMIR_GLYPHS_CPP ${KALMIR_GENERATED_DIR}/cp437_glyphs.cpp)
add_custom_command(
  OUTPUT ${KALMIR_GLYPHS_CPP}
  COMMAND ${CMAKE_COMMAND} -DIN=${KALMIR_GLYPHS_HEX} -DOUT=${KALMIR_GLYPHS_CPP}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${KALMIR_GLYPHS_HEX} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Embedding the text-mode glyphs"
  VERBATIM)
set(KALMIR_GLYPH_SOURCES ${KALMIR_GLYPHS_CPP})
