/*
 * Tests the bridge between binary template files and their text form. It covers export (compared
 * with what `kalmir templates export` prints), refusal of an uploaded file unless every record is
 * sound, and the stored names an import would replace. It also checks that `ImportIntoRecords`,
 * which hands back the bytes, gives the same result as `ImportTemplateText`, which writes them,
 * and covers the size bound on a text and the wording of an import report. `TransferTest` gives
 * each test its own temporary directory holding `t.kal`.
 */
#include "templates_text/template_transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "store/template_test_support.h"

namespace kalmir {
namespace {

using namespace testing_support;

// Prefixes the version line so the body becomes a readable template text.
std::string Text(std::string_view body) {
  return std::string(kTemplateTextVersionLine) + "\n" + std::string(body);
}

std::vector<uint8_t> TextBytes(std::string_view text) {
  // The text as raw file bytes, to store a text where a template file is expected.
  return std::vector<uint8_t>(text.begin(), text.end());
}

// `kalmir templates export FILE`: what it writes on standard output and on
// standard error.
std::pair<std::string, std::string> CommandLineExport(const std::string& path) {
  // Runs the whole command line on an empty standard input, with a session callback that only
  // returns 0. The pair is the captured standard output and standard error.
  std::vector<const char*> argv{"kalmir", "templates", "export", path.c_str()};
  std::istringstream in;
  std::ostringstream out, err;
  RunCommandLine(argv, in, out, err, [](const SessionOptions&) { return 0; });
  return {out.str(), err.str()};
}

struct TransferTest : ::testing::Test {
  // A fresh directory per test, so files written by one test are not seen by another.
  TempDir dir;
  std::string path = dir / "t.kal";
};

struct FileCase {
  const char* name;
  std::vector<uint8_t> bytes;
};

TEST_F(TransferTest, ExportWritesWhatTheCommandLineExportWrites) {
  auto partial = HandRecord("Partial", {"p"});
  // Cut to 200 bytes, short of the 433-byte record the refusal messages name, so it stands for a
  // partial record.
  partial.resize(200);
  // Covers records export leaves out: a record with no phrase, a name stored twice, and a zero
  // byte. Export must still succeed and explain each one in a note.
  const FileCase cases[] = {
      {"one record", HandRecord("Calm", {"I am calm"})},
      {"edges and code page 437", Concat({HandRecord("  Calm  ", {"  Relax now", "", " "}),
                                          HandRecord("\x9a"
                                                     "bung",
                                                     {"\x84\x94\x81 \xe9\xb1\xfe"})})},
      {"a partial record at the end", Concat({HandRecord("Calm", {"c"}), partial})},
      {"records export leaves out",
       Concat({HandRecord("None", {}), HandRecord("Calm", {"c"}), HandRecord("Calm", {"d"}),
               HandRecord("Zero", {std::string("a\0b", 3)})})},
      {"an empty file", {}},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(path, c.bytes);
    const FileExport exported = ExportTemplateFile(path, path);
    ASSERT_TRUE(exported.read) << exported.failure;
    const auto [out, err] = CommandLineExport(path);
    EXPECT_EQ(exported.text, out);
    std::string notes;
    // Standard error carries each note prefixed with "kalmir: " and ended by a newline; rebuilding
    // that form lets the two be compared as strings.
    for (const std::string& note : exported.notes) notes += "kalmir: " + note + "\n";
    EXPECT_EQ(notes, err);
  }
}

TEST_F(TransferTest, ExportOfWhatIsNoTemplateFileFails) {
  // The failure names the display path given as the second argument, not the path opened.
  const FileExport missing = ExportTemplateFile(dir / "none.kal", "none.kal");
  EXPECT_FALSE(missing.read);
  EXPECT_EQ(missing.failure, "cannot open none.kal: no such file or directory");

  // Text bytes where a binary file is expected are recognised as text rather than read as records.
  WriteFileBytes(path, TextBytes(Text("template \"Calm\"\n\"c\"\n")));
  const FileExport text = ExportTemplateFile(path, "t.kal");
  EXPECT_FALSE(text.read);
  EXPECT_EQ(text.failure, "t.kal is a template text, as export writes it, not a template file");
}

struct RefusalCase {
  const char* name;
  std::vector<uint8_t> bytes;
  std::string refusal;  // empty: the file is added
};

TEST_F(TransferTest, AnUploadIsAddedOnlyWhenEveryRecordIsSound) {
  auto partial = HandRecord("Partial", {"p"});
  partial.resize(200);
  auto long_name = HandRecord("Calm", {"c"});
  // The first byte holds the name length, as the expected refusal "its name length is 25" bears
  // out.
  long_name[0] = 25;
  auto long_phrase = HandRecord("Calm", {"c", "d"});
  // This byte holds the length of the second phrase, per the expected "phrase 2 has length 41".
  long_phrase[23 + 41] = 41;
  // Most refusals share this prefix; an empty expected refusal means the file is accepted.
  const std::string not_file = "up.kal is not a template file: ";
  // clang-format off
  const RefusalCase cases[] = {
      {"one record", HandRecord("Calm", {"I am calm"}), ""},
      {"ten phrases and a twenty-character name",
       HandRecord(std::string(20, 'N'), {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}), ""},
      {"several records", Concat({HandRecord("Calm", {"c"}), HandRecord("Deep", {"d"})}), ""},
      {"an empty file", {}, not_file + "it holds no whole record of 433 bytes"},
      {"less than a record", partial, not_file + "it holds no whole record of 433 bytes"},
      {"a partial record after a whole one", Concat({HandRecord("Calm", {"c"}), partial}),
       not_file + "the last 200 bytes are a partial record, not a record; a session ignores "
                  "them and the next record stored goes over them"},
      {"no phrase", HandRecord("Calm", {}),
       not_file + "record 1 \"Calm\": its phrase count is 0; a session refuses it"},
      {"a negative count", HandRecord("Calm", {"c"}, -3),
       not_file + "record 1 \"Calm\": its phrase count is -3; a session refuses it"},
      {"eleven phrases", HandRecord("Calm", {"c"}, 11),
       not_file + "record 1 \"Calm\": its phrase count is 11, beyond 10; a session shows the "
                  "first 10"},
      {"a name length past 20", long_name,
       // A session reads the name's 20 bytes, spare ones included.
       not_file + "record 1 \"Calm................\": its name length is 25, beyond the 20 a "
                  "name holds; a session reads the first 20 characters"},
      {"a phrase length past 40", long_phrase,
       not_file + "record 1 \"Calm\": phrase 2 has length 41, beyond 40; a session shows its "
                  "first 40 characters"},
      {"an empty name", HandRecord("", {"c"}),
       not_file + "record 1 \"\": its name is empty; no session can select it"},
      {"a name twice", Concat({HandRecord("Calm", {"c"}), HandRecord("Calm", {"d"})}),
       not_file + "record 2 \"Calm\": it has the name of record 1; a session finds only that one"},
      {"code 0", HandRecord("Calm", {std::string("a\0b", 3)}),
       not_file + "record 1 \"Calm\": it holds code 0, which the text form cannot hold; export "
                  "leaves it out"},
      {"two damaged records", Concat({HandRecord("A", {}), HandRecord("B", {})}),
       not_file + "record 1 \"A\": its phrase count is 0; a session refuses it (and 1 more "
                  "finding)"},
      {"a template text", TextBytes(Text("template \"Calm\"\n\"c\"\n")),
       "up.kal is a template text, as export writes it, not a template file; add it as a text"},
  };
  // clang-format on
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(path, c.bytes);
    // Only the first finding is spelled out; any further findings are counted in "(and N more
    // finding)".
    EXPECT_EQ(TemplateFileRefusal(path, "up.kal"), c.refusal);
  }
  // A missing file is refused with the open failure, not the "not a template file" prefix.
  EXPECT_EQ(TemplateFileRefusal(dir / "none.kal", "up.kal"),
            "cannot open up.kal: no such file or directory");
}

struct NamesCase {
  const char* name;
  std::string text;
  std::vector<std::string> names;
};

TEST_F(TransferTest, NamesAlreadyStoredAreThoseAnImportWouldReplace) {
  // Two stored names, Calm and Deep, that the text cases below either match or miss.
  WriteFileBytes(path, Concat({HandRecord("Calm", {"c"}), HandRecord("Deep", {"d"})}));
  // clang-format off
  const NamesCase cases[] = {
      {"new names only", Text("template \"New\"\n\"n\"\n"), {}},
      {"one stored", Text("template \"New\"\n\"n\"\ntemplate \"Calm\"\n\"c\"\n"), {"\"Calm\""}},
      {"both stored, in text order",
       Text("template \"Deep\"\n\"x\"\ntemplate \"Calm\"\n\"y\"\n"), {"\"Deep\"", "\"Calm\""}},
      // Names are compared byte for byte, as a session compares them.
      {"another case", Text("template \"calm\"\n\"c\"\n"), {}},
      {"a space more", Text("template \"Calm \"\n\"c\"\n"), {}},
      // A text with errors is refused whatever the answer: nothing to ask.
      {"a text with an error", Text("template \"Calm\"\n"), {}},
      {"not a text", "template \"Calm\"\n\"c\"\n", {}},
  };
  // clang-format on
  for (const NamesCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Matches come back quoted and in the order the text lists them; an unreadable text or a text
    // without a version line gives none.
    EXPECT_EQ(NamesAlreadyStored(path, c.text), c.names);
  }
  // With no stored file there is nothing to replace, so the list is empty.
  EXPECT_TRUE(NamesAlreadyStored(dir / "none.kal", Text("template \"Calm\"\n\"c\"\n")).empty());
}

struct ImportCase {
  const char* name;
  bool file_exists;
  std::string text;
  bool replace;
};

// The import whose writing is the caller's gives the very bytes, counts and
// errors of the import that writes the file itself.
TEST_F(TransferTest, ImportIntoRecordsGivesTheFileAnImportWrites) {
  // A 100-byte tail leaves the start file ending in a partial record, so adding must deal with it.
  auto partial = HandRecord("Tail", {"t"});
  partial.resize(100);
  const auto start = Concat({HandRecord("Calm", {"relax"}), HandRecord("Deep", {"d"}), partial});
  // clang-format off
  const ImportCase cases[] = {
      {"into a new file", false, Text("template \"New\"\n\"n\"\ntemplate \"Two\"\n\"a\"\n\"b\"\n"), false},
      {"added after a partial record", true, Text("template \"New\"\n\"n\"\n"), false},
      {"replaced in place", true, Text("template \"Deep\"\n\"new\"\ntemplate \"N\"\n\"n\"\n"), true},
      {"a stored name without replacing", true, Text("template \"Calm\"\n\"c\"\n"), false},
      {"a broken text", true, "Calm: relax\n", false},
      {"a broken text for a new file", false, Text("template \"Calm\"\n"), false},
  };
  // clang-format on
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the file left by the previous case, so the new-file cases really start with nothing.
    std::filesystem::remove(path);
    // Stays empty when there is no file, matching what an import into a new file starts from.
    StoredRecords stored;
    if (c.file_exists) {
      WriteFileBytes(path, start);
      ASSERT_EQ(ReadStoredRecords(path, stored), kFileOk);
    }
    // A marker value that shows whether `ImportIntoRecords` filled the buffer; a refused import
    // must leave it untouched.
    std::vector<uint8_t> file = {1, 2, 3};
    // Runs before the writing import, while the file on disk is still the one `stored` was read
    // from.
    const ImportOutcome planned = ImportIntoRecords(stored, c.text, c.replace, path, file);
    const ImportOutcome written = ImportTemplateText(path, c.text, c.replace);

    // Stops on a status mismatch; comparing counts or bytes across different outcomes would only
    // add noise.
    ASSERT_EQ(planned.status, written.status);
    EXPECT_EQ(planned.added, written.added);
    EXPECT_EQ(planned.replaced, written.replaced);
    EXPECT_EQ(planned.unread_lines, written.unread_lines);
    ASSERT_EQ(planned.errors.size(), written.errors.size());
    for (size_t k = 0; k < planned.errors.size(); ++k) {
      EXPECT_EQ(planned.errors[k].line, written.errors[k].line);
      EXPECT_EQ(planned.errors[k].message, written.errors[k].message);
    }
    if (written.status == ImportStatus::kDone) {
      // The bytes handed back must equal the file the writing import left on disk.
      EXPECT_EQ(file, ReadFileBytes(path));
    } else {
      EXPECT_EQ(file, (std::vector<uint8_t>{1, 2, 3})) << "a refused import gives no file";
    }
  }
}

TEST(TemplateTransfer, ATextPastTheBoundIsNotRead) {
  // Zero bytes and exactly `kMaxTemplateTextBytes` pass; one byte more is refused with the size
  // given as 64 MiB.
  EXPECT_EQ(TextSizeRefusal(0, "a.txt"), "");
  EXPECT_EQ(TextSizeRefusal(kMaxTemplateTextBytes, "a.txt"), "");
  EXPECT_EQ(TextSizeRefusal(kMaxTemplateTextBytes + 1, "a.txt"),
            "a.txt is larger than 64 MiB, the most a template text may be; nothing imported");
}

struct ReportCase {
  const char* name;
  ImportOutcome outcome;
  bool done;
  std::string summary;
  std::vector<std::string> details;
};

TEST(TemplateTransfer, AnImportIsToldInTheCommandLinesWords) {
  using S = ImportStatus;
  // clang-format off
  const ReportCase cases[] = {
      {"added", {.status = S::kDone, .errors = {}, .added = 2, .replaced = 1}, true,
       "c.kal: 2 templates added, 1 replaced", {}},
      {"created", {.status = S::kDone, .errors = {}, .created = true, .added = 1}, true,
       "created c.kal: 1 template added, 0 replaced", {}},
      {"refused", {.status = S::kRefused, .errors = {{2, "one"}, {5, "two"}}}, false,
       "nothing imported into c.kal: 2 errors", {"t.txt:2: one", "t.txt:5: two"}},
      {"refused, some untold",
       {.status = S::kRefused, .errors = {{3, "one"}}, .untold_errors = 4, .unread_lines = 1},
       false,
       "nothing imported into c.kal: 1 error told, 4 more not; reading stopped at 20 errors, "
       "1 more line not read",
       {"t.txt:3: one"}},
      {"cannot open", {.status = S::kCannotOpen, .errors = {}, .file_result = kAccessDenied}, false,
       "cannot open c.kal for writing: permission denied, or not a regular file", {}},
      {"in use", {.status = S::kInUse, .errors = {}}, false,
       "c.kal is in use by another program (a session storing a template, or another import); "
       "nothing imported", {}},
      {"write failed", {.status = S::kWriteFailed, .errors = {}, .file_result = kWriteFault}, false,
       "could not write to c.kal (is the disk full?); it is left as it was, nothing imported", {}},
  };
  // clang-format on
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    // "c.kal" is the template file named in the summary and "t.txt" the text that prefixes each
    // detail.
    const ImportReport report = ReportImport(c.outcome, "c.kal", "t.txt");
    EXPECT_EQ(report.done, c.done);
    EXPECT_EQ(report.summary, c.summary);
    EXPECT_EQ(report.details, c.details);
  }
}

}  // namespace
}  // namespace kalmir
