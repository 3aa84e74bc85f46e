#include "platform/code_page_437.h"

#include <gtest/gtest.h>

#include <string>

namespace kalmir {
namespace {

struct Utf8Case {
  std::string cp437;
  std::string utf8;
};

TEST(CodePage437Test, TypedTextBecomesUtf8) {
  const Utf8Case cases[] = {
      {"", ""},
      {"calm.kal", "calm.kal"},  // ASCII stays as it is
      {"\x9a"
       "bung.kal",
       "\xc3\x9c"
       "bung.kal"},                  // Ü: two bytes
      {"\x81", "\xc3\xbc"},          // ü
      {"\xe1", "\xc3\x9f"},          // ß, where Latin-1 would be wrong
      {"\xb3", "\xe2\x94\x82"},      // a box line: three bytes
      {"\xff", "\xc2\xa0"},          // the last code, a no-break space
      {"a/\x84/b", "a/\xc3\xa4/b"},  // path separators untouched
  };
  for (const Utf8Case& c : cases) {
    EXPECT_EQ(Cp437ToUtf8(c.cp437), c.utf8) << c.cp437;
  }
}

TEST(CodePage437Test, Utf8EncodesEachLength) {
  const std::pair<char32_t, std::string> cases[] = {
      {U'A', "A"},
      {U'\u00DC', "\xc3\x9c"},
      {U'\u2302', "\xe2\x8c\x82"},
      {U'\U0001F600', "\xf0\x9f\x98\x80"},
  };
  for (const auto& [c, utf8] : cases) {
    std::string out = "x";
    AppendUtf8(out, c);
    EXPECT_EQ(out, "x" + utf8);
  }
}

}  // namespace
}  // namespace kalmir
