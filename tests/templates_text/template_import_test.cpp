#include "templates_text/template_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/template_test_support.h"

namespace kalmir {
namespace {

using namespace testing_support;

std::string Text(std::string_view body) {
  return std::string(kTemplateTextVersionLine) + "\n" + std::string(body);
}

// A record as the program writes one: zeros past the name, spaces past each
// phrase, and the slots past the count all zero.
std::vector<uint8_t> CleanRecord(std::string_view name, const std::vector<std::string>& phrases) {
  auto r = HandRecord(name, phrases, -1000, ' ');
  std::fill(r.begin() + 1 + name.size(), r.begin() + 21, 0);
  std::fill(r.begin() + 23 + 41 * phrases.size(), r.end(), 0);
  return r;
}

std::vector<uint8_t> RecordAt(const std::vector<uint8_t>& file, size_t k) {
  return std::vector<uint8_t>(file.begin() + 433 * k, file.begin() + 433 * (k + 1));
}

struct TemplateImportTest : ::testing::Test {
  TempDir dir;
  std::string path = dir / "t.kal";
  // Two records, spare bytes '.', and a partial record of 100 bytes at the end.
  std::vector<uint8_t> two_and_a_bit = [] {
    auto tail = HandRecord("Tail", {"t"}, -1000, '#');
    tail.resize(100);
    return Concat({HandRecord("Calm", {"relax"}), HandRecord("Deep", {"one", "two"}), tail});
  }();
};

struct RefusedCase {
  std::string body;  // after the version line, which is line 1
  bool replace;
  std::vector<TextError> errors;
};

TEST_F(TemplateImportTest, AnyErrorImportsNothingAndEveryErrorIsToldWithItsLine) {
  const std::string in_file =
      "the name \"Calm\" is already in " + path + " (record 1); --replace rewrites it";
  // clang-format off
  const RefusedCase cases[] = {
      {"template \"Calm\"\n\"new\"\n", false, {{2, in_file}}},
      // The other templates are sound, yet nothing of them is written either.
      {"template \"New\"\n\"n\"\ntemplate \"Calm\"\n\"c\"\n", false, {{4, in_file}}},
      {"template \"Deep\"\n\"d\"\ntemplate \"Calm\"\n\"c\"\n", false,
       {{2, "the name \"Deep\" is already in " + path + " (record 2); --replace rewrites it"},
        {4, in_file}}},
      // Names differing in case or spaces are other names; this one is not.
      {"template \"calm\"\n\"c\"\ntemplate \" Calm\"\n\"c\"\ntemplate \"Calm\"\n\"c\"\n", false,
       {{6, in_file}}},
      // Text errors stop an import even with --replace, and come in line order
      // with the names already in the file.
      {"template \"New\"\n\"\xe2\x82\xac\"\n", true,
       {{3, "\"\xe2\x82\xac\" (U+20AC) is not a code page 437 character"}}},
      {"template \"" + std::string(21, 'n') + "\"\n\"p\"\n", true,
       {{2, "the name has 21 characters; at most 20 fit"}}},
      {"template \"New\"\n\"" + std::string(41, 'p') + "\"\n", true,
       {{3, "the phrase has 41 characters; at most 40 fit"}}},
      {"template \"New\"\n", true, {{2, "template \"New\" has no phrase; it needs 1 to 10"}}},
      {"template \"New\"\n" + [] { std::string s; for (int i = 0; i < 11; ++i) s += "\"p\"\n"; return s; }(),
       true, {{13, "template \"New\" has more than 10 phrases"}}},
      {"template \"New\"\n\"a\"\ntemplate \"New\"\n\"b\"\n", true,
       {{4, "the name \"New\" is already used on line 2"}}},
      {"template \"Calm\"\n\"" + std::string(41, 'p') + "\"\ntemplate \"Calm\"\n\"p\"\n", false,
       {{2, in_file},
        {3, "the phrase has 41 characters; at most 40 fit"},
        {4, "the name \"Calm\" is already used on line 2"},
        {4, in_file}}},
  };
  // clang-format on
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.body);
    WriteFileBytes(path, two_and_a_bit);
    const ImportOutcome outcome = ImportTemplateText(path, Text(c.body), c.replace);
    EXPECT_EQ(outcome.status, ImportStatus::kRefused);
    EXPECT_EQ(ReadFileBytes(path), two_and_a_bit);
    ASSERT_EQ(outcome.errors.size(), c.errors.size());
    for (size_t i = 0; i < c.errors.size(); ++i) {
      EXPECT_EQ(outcome.errors[i].line, c.errors[i].line) << i;
      EXPECT_EQ(outcome.errors[i].message, c.errors[i].message) << i;
    }
  }
}

TEST_F(TemplateImportTest, ARefusedImportDoesNotCreateTheFile) {
  const ImportOutcome outcome = ImportTemplateText(path, Text("template \"A\"\n"), false);
  EXPECT_EQ(outcome.status, ImportStatus::kRefused);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(TemplateImportTest, AMissingFileIsCreatedWithTheTemplatesInTextOrder) {
  const ImportOutcome outcome = ImportTemplateText(
      path, Text("template \"B\"\n\"b\"\ntemplate \"A\"\n\"a1\"\n\"a2\"\n"), false);
  EXPECT_EQ(outcome.status, ImportStatus::kDone);
  EXPECT_TRUE(outcome.created);
  EXPECT_EQ(outcome.added, 2);
  EXPECT_EQ(ReadFileBytes(path), Concat({CleanRecord("B", {"b"}), CleanRecord("A", {"a1", "a2"})}));

  // A text without templates makes an empty template file, which is valid.
  const std::string empty = dir / "empty.kal";
  EXPECT_EQ(ImportTemplateText(empty, Text("# nothing yet\n"), false).status, ImportStatus::kDone);
  EXPECT_EQ(fs::file_size(empty), 0u);
}

TEST_F(TemplateImportTest, NewRecordsGoOverAPartialRecordAtTheLastWholeRecordBoundary) {
  WriteFileBytes(path, two_and_a_bit);
  const ImportOutcome outcome =
      ImportTemplateText(path, Text("template \"New\"\n\"n\"\ntemplate \"Newer\"\n\"m\"\n"), false);
  ASSERT_EQ(outcome.status, ImportStatus::kDone);
  const auto after = ReadFileBytes(path);
  ASSERT_EQ(after.size(), 4 * 433u);
  EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 866),
            std::vector<uint8_t>(two_and_a_bit.begin(), two_and_a_bit.begin() + 866));
  EXPECT_EQ(RecordAt(after, 2)[0], 3);
  EXPECT_EQ(RecordAt(after, 2)[1], 'N');
  EXPECT_EQ(RecordAt(after, 3)[1 + 4], 'r');
}

TEST_F(TemplateImportTest, AReplaceRewritesTheRecordInPlaceKeepingNothingOfTheOld) {
  // Record 2 of three, its spare bytes all '.', its count 2; the text gives a
  // longer first phrase, a shorter second, and a third slot that was unused.
  WriteFileBytes(path, Concat({HandRecord("A", {"a"}), HandRecord("Deep", {"one", "two"}),
                               HandRecord("Z", {"z"})}));
  const auto before = ReadFileBytes(path);
  const ImportOutcome outcome = ImportTemplateText(
      path, Text("template \"Deep\"\n\"first\"\n\"2\"\n\"three\"\ntemplate \"New\"\n\"n\"\n"),
      true);
  ASSERT_EQ(outcome.status, ImportStatus::kDone);
  EXPECT_EQ(outcome.replaced, 1);
  EXPECT_EQ(outcome.added, 1);

  const auto after = ReadFileBytes(path);
  ASSERT_EQ(after.size(), 4 * 433u);
  EXPECT_EQ(RecordAt(after, 0), RecordAt(before, 0));
  EXPECT_EQ(RecordAt(after, 2), RecordAt(before, 2));
  // The replaced record holds its new fields and nothing of the old: not the
  // "wo" of "two", nor the '.' past the name.
  EXPECT_EQ(RecordAt(after, 1), CleanRecord("Deep", {"first", "2", "three"}));
  EXPECT_EQ(RecordAt(after, 3), CleanRecord("New", {"n"}));
}

TEST_F(TemplateImportTest, AFailedWritePutsTheFileBackByteForByte) {
  struct Case {
    const char* what;
    std::string body;
    rlim_t limit;  // bytes the process may write up to; the file is 966 bytes
  };
  const Case cases[] = {
      // The second appended record is cut short by a full disk; the first
      // append, over the partial record, must go and the partial record return.
      {"append", "template \"N1\"\n\"a\"\ntemplate \"N2\"\n\"b\"\n", 866 + 433 + 50},
      // A replace done, then an append fails: the replaced record comes back.
      {"replace then append", "template \"Calm\"\n\"new\"\ntemplate \"N\"\n\"b\"\n", 966 + 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(path, two_and_a_bit);
    ImportOutcome outcome;
    {
      FileSizeLimit limit(c.limit);
      outcome = ImportTemplateText(path, Text(c.body), true);
    }
    EXPECT_EQ(outcome.status, ImportStatus::kWriteFailed);
    EXPECT_EQ(ReadFileBytes(path), two_and_a_bit);
  }

  // A file the import created is taken away again.
  {
    FileSizeLimit limit(100);
    EXPECT_EQ(ImportTemplateText(dir / "fresh.kal", Text("template \"A\"\n\"a\"\n"), false).status,
              ImportStatus::kWriteFailed);
  }
  EXPECT_FALSE(fs::exists(dir / "fresh.kal"));
}

TEST_F(TemplateImportTest, AFileThatCannotBeOpenedForWritingIsToldAndLeftAlone) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write a read-only file";
  WriteFileBytes(path, two_and_a_bit);
  fs::permissions(path, fs::perms::owner_read);
  const ImportOutcome outcome = ImportTemplateText(path, Text("template \"A\"\n\"a\"\n"), false);
  EXPECT_EQ(outcome.status, ImportStatus::kCannotOpen);
  EXPECT_EQ(outcome.file_result, kAccessDenied);
}

TEST_F(TemplateImportTest, ADirectoryIsNotATemplateFile) {
  const ImportOutcome outcome =
      ImportTemplateText(dir.path.string(), Text("template \"A\"\n\"a\"\n"), false);
  EXPECT_EQ(outcome.status, ImportStatus::kCannotOpen);
  EXPECT_TRUE(fs::is_directory(dir.path));
}

}  // namespace
}  // namespace kalmir
