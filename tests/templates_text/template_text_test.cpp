/*
 * Checks that template text is written and read back without loss, and how the reader copes with
 * bad input. Odd templates go through `WriteTemplateText` and back through `ReadTemplateText` and
 * must match byte for byte. Other tests show what the reader lets pass (a byte order mark, CR LF,
 * comments, indentation) and what it reports: each error with its line and message, at most
 * `kMaxTextErrors` of them, with `unread_lines` counting what was skipped. The remaining tests
 * cover the per-line byte bound, the version line that must come first, and `TextCanHold`.
 */
#include "templates_text/template_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalmir {
namespace {

std::string Text(std::string_view body) {
  return std::string(kTemplateTextVersionLine) + "\n" + std::string(body);
}

// Every odd template a record can hold: spaces at the edges, an empty phrase,
// ten phrases, quotes, code page 437 characters above 127 and the symbols
// below 32 and at 127, a name of exactly 20 characters, a phrase of 40.
std::vector<TextTemplate> OddTemplates() {
  // Four templates, reached by index below. Each one probes a different edge of the format.
  std::vector<TextTemplate> t(4);
  t[0].name = "  Calm  ";
  t[0].phrases = {"  Relax now", "Breathe slowly  ", "", " "};
  t[1].name = "Ten phrases";
  for (int i = 1; i <= 10; ++i) t[1].phrases.push_back("phrase " + std::to_string(i));
  // The bytes above 127 are code page 437; the check after the round trip expects them written out
  // as the UTF-8 sequences it searches for.
  t[2].name =
      "\x9a"
      "bung \xe1\xb3\x01\x7f";  // Übung ß│☺⌂
  t[2].phrases = {"\"quoted\" and \"\"", "\x84\x94\x81 \xe9\xb1\xfe", "#not a comment"};
  // Exactly at the limits of 20 and 40 characters; the error cases show that 21 and 41 are
  // refused.
  t[3].name = std::string(20, 'N');
  t[3].phrases = {std::string(40, 'p')};
  return t;
}

TEST(TemplateTextTest, WrittenTemplatesReadBackByteForByte) {
  const std::vector<TextTemplate> original = OddTemplates();
  const std::string text = WriteTemplateText(original);
  const TemplateText read = ReadTemplateText(text);
  // The streamed operands are evaluated only when the assertion fails, which is exactly when
  // `errors` holds at least one entry.
  ASSERT_TRUE(read.errors.empty()) << read.errors[0].line << ": " << read.errors[0].message;
  ASSERT_EQ(read.templates.size(), original.size());
  for (size_t i = 0; i < original.size(); ++i) {
    EXPECT_EQ(read.templates[i].name, original[i].name) << i;
    EXPECT_EQ(read.templates[i].phrases, original[i].phrases) << i;
  }
  // And the text is what a person reads: UTF-8, the phrases between quotes.
  EXPECT_NE(text.find("template \"\xc3\x9c"
                      "bung \xc3\x9f\xe2\x94\x82\xe2\x98\xba\xe2\x8c\x82\""),
            std::string::npos)
      << text;
  // Each phrase sits on its own line, indented two spaces and quoted, with its leading spaces kept
  // inside the quotes.
  EXPECT_NE(text.find("\n  \"  Relax now\"\n"), std::string::npos);
}

TEST(TemplateTextTest, CommentsBlankLinesIndentationAndLineEndsAreFree) {
  // Starts with a byte order mark and mixes CR LF with LF. It also has trailing spaces after the
  // closing quote, a tab indent, an indented comment and a last line with no line end.
  const TemplateText read = ReadTemplateText(
      "\xEF\xBB\xBFkalmir templates 1\r\n"
      "# my phrases\r\n"
      "\r\n"
      "template \"A\"   \r\n"
      "\t\"one\"\r\n"
      "   # between phrases\n"
      "\"two\"");
  ASSERT_TRUE(read.errors.empty()) << read.errors[0].message;
  ASSERT_EQ(read.templates.size(), 1u);
  EXPECT_EQ(read.templates[0].phrases, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(read.templates[0].line, 4);
}

struct ErrorCase {
  // Expected lines therefore start at 2 for the first body line.
  std::string body;  // after the version line, which is line 1
  std::vector<TextError> errors;
};

TEST(TemplateTextTest, EveryErrorIsToldWithItsLine) {
  const std::string eleven = "template \"Many\"\n" + [] {
    std::string s;
    for (int i = 0; i < 11; ++i) s += "\"p\"\n";
    return s;
  }();
  const ErrorCase cases[] = {
      {"template \"A\"\n\"\xe2\x82\xac uro\"\n",
       {{3, "\"\xe2\x82\xac\" (U+20AC) is not a code page 437 character"}}},
      {"template \"A\"\n\"a\tb\"\n", {{3, "(U+0009) is not a code page 437 character"}}},
      {"template \"A\"\n\"\xff\"\n", {{3, "the text is not valid UTF-8"}}},
      {"template \"" + std::string(21, 'n') + "\"\n\"p\"\n",
       {{2, "the name has 21 characters; at most 20 fit"}}},
      {"template \"A\"\n\"" + std::string(41, 'p') + "\"\n",
       {{3, "the phrase has 41 characters; at most 40 fit"}}},
      {"template \"A\"\n# no phrase\n", {{2, "template \"A\" has no phrase; it needs 1 to 10"}}},
      {eleven, {{13, "template \"Many\" has more than 10 phrases"}}},
      {"template \"A\"\n\"p\"\ntemplate \"A\"\n\"q\"\n",
       {{4, "the name \"A\" is already used on line 2"}}},
      {"template \"\"\n\"p\"\n", {{2, "a template name may not be empty"}}},
      {"\"p\"\n", {{2, "a phrase must follow a template line"}}},
      {"template A\n", {{2, "the name must stand between double quotes"}}},
      {"template \"A\"\n\"ok\"\n\"p\n",
       {{4, "expected a template line, a phrase between double quotes or a comment"}}},
      {"template \"A\"\n\"ok\"\nphrase\n",
       {{4, "expected a template line, a phrase between double quotes or a comment"}}},
      // One fault, one error: the phrases under a name that could not be
      // read, and a template whose phrase line could not be read.
      {"template \"Calm\n\"Relax now\"\n\"Breathe\"\ntemplate \"B\"\n\"b\"\n",
       {{2, "the name must stand between double quotes"}}},
      {"template \"Calm\n\"\xe2\x82\xac\"\n",
       {{2, "the name must stand between double quotes"},
        {3, "\"\xe2\x82\xac\" (U+20AC) is not a code page 437 character"}}},
      {"template \"Calm\"\n  Relax now\n",
       {{3, "expected a template line, a phrase between double quotes or a comment"}}},
      {"template \"Calm\"\n  Relax now\ntemplate \"B\"\n",
       {{3, "expected a template line, a phrase between double quotes or a comment"},
        {4, "template \"B\" has no phrase; it needs 1 to 10"}}},
      // Several at once: all of them, in line order.
      {"template \"A\"\ntemplate \"A\"\n\"" + std::string(41, 'x') + "\"\n",
       {{2, "template \"A\" has no phrase; it needs 1 to 10"},
        {3, "the name \"A\" is already used on line 2"},
        {4, "the phrase has 41 characters; at most 40 fit"}}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.body);
    const TemplateText read = ReadTemplateText(Text(c.body));
    EXPECT_EQ(read.errors.size(), c.errors.size());
    // A count mismatch is already reported, and indexing `read.errors` past its size would be out
    // of range, so the per-error checks are skipped.
    if (read.errors.size() != c.errors.size()) continue;
    for (size_t i = 0; i < c.errors.size(); ++i) {
      EXPECT_EQ(read.errors[i].line, c.errors[i].line);
      // `ends_with` lets the reader put its own prefix before each message (for example a quoted
      // character); only the tail is pinned.
      EXPECT_TRUE(read.errors[i].message.ends_with(c.errors[i].message)) << read.errors[i].message;
    }
  }
}

TEST(TemplateTextTest, TheReaderStopsAtTwentyErrorsAndCountsTheLinesLeft) {
  std::string body;
  for (int i = 0; i < 30; ++i) body += "junk " + std::to_string(i) + "\n";
  body += "no line end at the last";
  const TemplateText read = ReadTemplateText(Text(body));
  ASSERT_EQ(read.errors.size(), kMaxTextErrors);
  EXPECT_EQ(read.errors.back().line, 21);
  EXPECT_EQ(read.unread_lines, 11);

  // One line can hold many errors; still no more than twenty are told.
  const TemplateText bytes =
      ReadTemplateText(Text("template \"" + std::string(30, '\xff') + "\"\n"));
  EXPECT_EQ(bytes.errors.size(), kMaxTextErrors);
}

TEST(TemplateTextTest, ALineLongerThanTheBoundIsAnErrorAndNotRead) {
  const std::string line(kMaxTextLineBytes + 1, 'x');
  const TemplateText read = ReadTemplateText(Text(line + "\ntemplate \"A\"\n\"p\"\n"));
  ASSERT_EQ(read.errors.size(), 1u);
  EXPECT_EQ(read.errors[0].line, 2);
  EXPECT_EQ(read.errors[0].message, "the line has 4097 bytes; at most 4096 are read");
  ASSERT_EQ(read.templates.size(), 1u);
  // Two quotes plus `kMaxTextLineBytes - 2` bytes make a line of exactly the bound. It is read, so
  // the only error is the phrase length.
  EXPECT_TRUE(ReadTemplateText(
                  Text("template \"A\"\n\"" + std::string(kMaxTextLineBytes - 2, 'p') + "\"\n"))
                  .errors.size() == 1);  // only the phrase's length: the line itself is read
}

TEST(TemplateTextTest, TheVersionLineMustComeFirst) {
  for (const char* text : {"", "template \"A\"\n\"p\"\n", "kalmir templates 2\n"}) {
    const TemplateText read = ReadTemplateText(text);
    ASSERT_FALSE(read.errors.empty()) << text;
    EXPECT_EQ(read.errors[0].line, 1);
  }
}

TEST(TemplateTextTest, OnlyCodeZeroCannotBeText) {
  // Control codes and byte 255 are accepted; only a zero byte is refused.
  EXPECT_TRUE(TextCanHold("\x01\x7f\xff"));
  EXPECT_FALSE(TextCanHold(std::string_view("a\0b", 3)));
}

}  // namespace
}  // namespace kalmir
