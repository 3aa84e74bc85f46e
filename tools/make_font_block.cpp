// Build-time converter: turns one Hershey font file (.jhf) into a C++ source
// that holds the font as a font block of the graphics layer.
//
//   make_font_block <font.jhf> <font number> <function name> <output.cpp>
//
// A .jhf file has one character per line, from code 32 on: a five-column
// glyph number, a three-column count of coordinate pairs, then the pairs, each
// two characters whose codes less that of 'R' give x and y. The first pair is
// the left and right edge of the character; " R" lifts the pen. A long
// character may continue on the next line.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/graphics/graphics_blocks.h"

namespace {

using kalmir::RegisteredFont;
using kalmir::StrokeGlyph;

constexpr int kCharacters = 96;  // codes 32 to 127

bool Fail(const std::string& message) {
  std::cerr << "make_font_block: " << message << "\n";
  return false;
}

int Coordinate(char c) {
  return static_cast<unsigned char>(c) - 'R';
}

bool ReadFont(const char* path, RegisteredFont& font) {
  std::ifstream in(path);
  if (!in) return Fail(std::string("cannot read ") + path);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty()) continue;
    if (line.size() < 8) return Fail("short line in " + std::string(path));
    long pairs = std::strtol(line.substr(5, 3).c_str(), nullptr, 10);
    std::string body = line.substr(8);
    std::string more;
    while (static_cast<long>(body.size()) < 2 * pairs && std::getline(in, more)) {
      while (!more.empty() && more.back() == '\r') more.pop_back();
      body += more;
    }
    if (pairs < 1 || static_cast<long>(body.size()) < 2 * pairs) {
      return Fail("damaged character " + std::to_string(font.glyphs.size() + 32));
    }
    StrokeGlyph glyph;
    glyph.left = static_cast<int8_t>(Coordinate(body[0]));
    glyph.right = static_cast<int8_t>(Coordinate(body[1]));
    std::vector<std::array<int8_t, 2>> stroke;
    for (long i = 1; i < pairs; ++i) {
      char cx = body[2 * i], cy = body[2 * i + 1];
      if (cx == ' ' && cy == 'R') {
        if (!stroke.empty()) glyph.strokes.push_back(stroke);
        stroke.clear();
        continue;
      }
      stroke.push_back({static_cast<int8_t>(Coordinate(cx)), static_cast<int8_t>(Coordinate(cy))});
    }
    if (!stroke.empty()) glyph.strokes.push_back(stroke);
    font.glyphs.push_back(glyph);
  }
  if (font.glyphs.size() != kCharacters) {
    return Fail(std::string(path) + " has " + std::to_string(font.glyphs.size()) +
                " characters, not 96");
  }
  // The capital H gives the cap top and the baseline.
  const StrokeGlyph& h = font.glyphs['H' - 32];
  if (h.strokes.empty()) return Fail("no capital H");
  font.cap_top = 127;
  font.baseline = -127;
  for (const auto& stroke : h.strokes) {
    for (const auto& p : stroke) {
      font.cap_top = std::min<int>(font.cap_top, p[1]);
      font.baseline = std::max<int>(font.baseline, p[1]);
    }
  }
  font.first_char = 32;
  font.present = true;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: make_font_block <font.jhf> <font number> <function name> <output.cpp>\n";
    return 2;
  }
  RegisteredFont font;
  if (!ReadFont(argv[1], font)) return 1;
  int number = std::atoi(argv[2]);
  std::vector<uint8_t> block = kalmir::EncodeFontBlock(font, static_cast<uint8_t>(number));

  std::ostringstream out;
  std::string source = argv[1];
  source = source.substr(source.find_last_of('/') + 1);
  out << "// Generated at build time by make_font_block from data/fonts/" << source << ".\n"
      << "// The Hershey fonts were originally created by Dr. A. V. Hershey while\n"
      << "// working at the U. S. National Bureau of Standards.\n"
      << "#include \"platform/graphics/builtin_fonts.h\"\n\n"
      << "namespace kalmir {\nnamespace {\n\n"
      << "constexpr uint8_t kBlock[" << block.size() << "] = {";
  for (size_t i = 0; i < block.size(); ++i) {
    out << (i % 16 == 0 ? "\n   " : "") << " 0x"
        << "0123456789abcdef"[block[i] >> 4] << "0123456789abcdef"[block[i] & 15] << ",";
  }
  out << "\n};\n\n}  // namespace\n\n"
      << "std::span<const uint8_t> " << argv[3] << "() { return kBlock; }\n\n"
      << "}  // namespace kalmir\n";

  std::ofstream file(argv[4], std::ios::binary | std::ios::trunc);
  file << out.str();
  file.close();
  if (!file) {
    std::remove(argv[4]);
    std::cerr << "make_font_block: cannot write " << argv[4] << "\n";
    return 1;
  }
  return 0;
}
