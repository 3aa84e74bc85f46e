/*
 * Tests the templates subcommands list, show, check, export and import through RunCommandLine,
 * using files built from HandRecord bytes in a temporary directory. A table checks each command's
 * exit code and the first lines of stdout and stderr. Further tests check the marks list gives to
 * records a session would refuse or mend, the cap on errors an import reports, and that exporting
 * and then importing into a new file gives back the same records. Templates() can feed text to
 * stdin, which import reads when it is given no text file.
 */
#include "cli/templates_command.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "store/template_record.h"
#include "store/template_test_support.h"
#include "templates_text/stored_records.h"

namespace kalmir {
namespace {

using namespace testing_support;

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

struct Ran {
  int code = 0;
  std::string out, err;
};

// input becomes stdin for commands that read it. The callback records a failure because no
// templates command may start a session.
Ran Templates(const std::vector<std::string>& args, const std::string& input = "") {
  std::vector<const char*> argv{"kalmir", "templates"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::istringstream in(input);
  std::ostringstream out, err;
  Ran ran;
  ran.code = RunCommandLine(argv, in, out, err, [](const SessionOptions&) {
    ADD_FAILURE() << "a templates command started a session";
    return 0;
  });
  ran.out = out.str();
  ran.err = err.str();
  return ran;
}

// Every odd record a file can hold, then a partial record of 200 bytes.
std::vector<uint8_t> OddFile() {
  // Ten phrases is the most a record holds, as the list test's "count cut to 10" shows, so this
  // record sits at the limit.
  std::vector<std::string> ten;
  for (int i = 1; i <= 10; ++i) ten.push_back("phrase " + std::to_string(i));
  // Cutting the record to 200 bytes leaves a partial record at the end of the file. check then
  // reports "the last 200 bytes", and export leaves it out.
  auto partial = HandRecord("Partial", {"p"});
  partial.resize(200);
  return Concat({
      HandRecord("  Calm  ", {"  Relax now", "Breathe slowly  ", "", " "}),
      HandRecord("Ten", ten),
      HandRecord("\x9a"
                 "bung \xe1",
                 {"\x84\x94\x81 \xe9\xb1\xfe", "caf\x82"}),
      HandRecord(std::string(20, 'N'), {std::string(40, 'p')}),
      partial,
  });
}

// An empty first_out or first_err means that stream's first line must be empty.
struct TemplatesCase {
  std::vector<std::string> args;  // after "kalmir templates"
  int exit_code;
  std::string first_out;
  std::string first_err;
};

// The file names built in this test are reused across cases. The exit codes group as follows: 0
// for success, 1 for data a command refuses or cannot find, and 2 for usage errors and files that
// cannot be opened or read.
TEST(TemplatesCommandTest, EachCommandGivesItsExitCodeAndFirstLine) {
  TempDir dir;
  const std::string odd = dir / "odd.kal";
  WriteFileBytes(odd, OddFile());
  const std::string sound = dir / "sound.kal";
  WriteFileBytes(sound, Concat({HandRecord("A", {"a"}), HandRecord("B", {"b"})}));
  const std::string empty = dir / "empty.kal";
  WriteFileBytes(empty, {});
  const std::string missing = dir / "missing.kal";
  const std::string text = dir / "in.txt";
  const std::string body = "kalmir templates 1\ntemplate \"A\"\n\"x\"\n";
  WriteFileBytes(text, {body.begin(), body.end()});
  // As an editor that marks UTF-8 may save it.
  const std::string bom_text = dir / "bom.txt";
  // With the byte-order mark in front, the text must still be recognised as a template text and
  // not read as a template file.
  const std::string bom_body = "\xEF\xBB\xBF" + body;
  WriteFileBytes(bom_text, {bom_body.begin(), bom_body.end()});
  // clang-format off
  const TemplatesCase cases[] = {
      {{"list", odd},    0, "   1  \"  Calm  \"               4 phrases", ""},
      {{"list", empty},  0, "", ""},
      {{"check", odd},   1, odd + ": the last 200 bytes are a partial record, not a record; a session ignores them and the next record stored goes over them", ""},
      {{"check", sound}, 0, sound + ": 2 records, nothing a session would refuse or mend", ""},
      {{"check", empty}, 0, empty + ": 0 records, nothing a session would refuse or mend", ""},
      // Names as typed in a UTF-8 terminal, compared byte for byte.
      {{"show", odd, "  Calm  "},      0, " 1  \"  Relax now\"", ""},
      {{"show", odd, "\xc3\x9c" "bung \xc3\x9f"}, 0, " 1  \"\xc3\xa4\xc3\xb6\xc3\xbc \xce\x98\xe2\x96\x92\xe2\x96\xa0\"", ""},
      {{"show", odd, "Calm"},          1, "", "kalmir: no template named \"Calm\" in " + odd},
      {{"show", odd, "ten"},           1, "", "kalmir: no template named \"ten\" in " + odd},
      {{"show", odd, "\xe2\x82\xac"},  1, "", "kalmir: no template named \"\xe2\x82\xac\" in " + odd + ": the name has a character that code page 437 lacks"},
      // A typed name is cut to 20 characters, as the session's name field does.
      {{"show", odd, std::string(25, 'N')}, 0, " 1  \"" + std::string(40, 'p') + "\"", ""},
      {{"export", sound},           0, "kalmir templates 1", ""},
      {{"export", sound, "B", "C"}, 1, "kalmir templates 1", "kalmir: no template named \"C\" in " + sound},
      {{"import", dir / "new.kal", text},    0, "created " + dir / "new.kal" + ": 1 template added, 0 replaced", ""},
      {{"import", sound, text},              1, "", text + ":2: the name \"A\" is already in " + sound + " (record 1); --replace rewrites it"},
      {{"import", sound, "--replace", text}, 0, sound + ": 0 templates added, 1 replaced", ""},
      // The text form where a template file belongs: said so, exit 1.
      {{"list", text},   1, "", "kalmir: " + text + " is a template text, as export writes it, not a template file; make a template file of it with: kalmir templates import NEW.kal " + text},
      {{"show", text, "A"}, 1, "", "kalmir: " + text + " is a template text, as export writes it, not a template file; make a template file of it with: kalmir templates import NEW.kal " + text},
      {{"export", text}, 1, "", "kalmir: " + text + " is a template text, as export writes it, not a template file; make a template file of it with: kalmir templates import NEW.kal " + text},
      {{"check", text},  1, "", "kalmir: " + text + " is a template text, as export writes it, not a template file; make a template file of it with: kalmir templates import NEW.kal " + text},
      {{"check", bom_text}, 1, "", "kalmir: " + bom_text + " is a template text, as export writes it, not a template file; make a template file of it with: kalmir templates import NEW.kal " + bom_text},
      {{"import", text, sound}, 1, "", "kalmir: " + text + " is a template text, as export writes it, not a template file; import takes the template file first, then the text"},
      // Usage errors and files that cannot be opened: one line, exit 2.
      {{},                          2, "", "kalmir: A subcommand is required"},
      {{"list"},                    2, "", "kalmir: FILE is required"},
      {{"list", odd, "extra"},      2, "", "kalmir: The following argument was not expected: extra"},
      {{"show", odd},               2, "", "kalmir: NAME is required"},
      {{"remove", odd},             2, "", "kalmir: A subcommand is required"},
      {{"list", missing},           2, "", "kalmir: cannot open " + missing + ": no such file or directory"},
      {{"check", dir.path.string()}, 2, "", "kalmir: cannot open " + dir.path.string() + ": permission denied, or not a regular file"},
      {{"import", sound, missing},  2, "", "kalmir: cannot read " + missing + ": No such file or directory"},
      {{"import", dir.path.string() + "/no/such/dir.kal", text}, 2, "", "kalmir: cannot open " + dir.path.string() + "/no/such/dir.kal for writing: no such file or directory"},
      {{"import", dir / std::string(300, 'x'), text}, 2, "", "kalmir: cannot open " + dir / std::string(300, 'x') + " for writing: the file name is too long"},
      // Inputs that are no text: told, never read until memory runs out.
      {{"import", sound, dir.path.string()}, 2, "", "kalmir: cannot read " + dir.path.string() + ": Is a directory"},
      {{"import", sound, "/dev/zero"},       2, "", "kalmir: /dev/zero is larger than 64 MiB, the most a template text may be; nothing imported"},
  };
  // clang-format on
  for (const TemplatesCase& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += " " + a;
    SCOPED_TRACE("kalmir templates" + joined);
    // Each case runs with empty stdin, so an import without a text file would read nothing.
    const Ran run = Templates(c.args);
    EXPECT_EQ(run.code, c.exit_code);
    EXPECT_EQ(FirstLine(run.out), c.first_out);
    EXPECT_EQ(FirstLine(run.err), c.first_err);
  }
  // The text given as the template file was left as it was.
  EXPECT_EQ(ReadFileBytes(text), std::vector<uint8_t>(body.begin(), body.end()));
}

// This test has two parts. A 21-character name gives exactly one error line, tagged <stdin>:2,
// followed by the summary line. Then 100 junk lines follow the header: 20 of them are read as
// errors, the other 80 are not read, and stderr holds 20 error lines plus one summary, which makes
// 21 newlines.
TEST(TemplatesCommandTest, AnImportTellsAtMostTwentyErrorsAndTheLinesItLeft) {
  TempDir dir;
  const std::string file = dir / "t.kal";
  WriteFileBytes(file, HandRecord(std::string(20, 'n'), {"p"}));
  // A name one character too long is an error of the text alone, not also a
  // name "already in" the file because its first 20 characters are.
  Ran run = Templates({"import", file},
                      "kalmir templates 1\ntemplate \"" + std::string(21, 'n') + "\"\n\"p\"\n");
  EXPECT_EQ(run.code, kExitBadData);
  EXPECT_EQ(
      run.err,
      "<stdin>:2: the name has 21 characters; at most 20 fit\nkalmir: nothing imported into " +
          file + ": 1 error\n");

  std::string junk = "kalmir templates 1\n";
  for (int i = 0; i < 100; ++i) junk += "junk\n";
  run = Templates({"import", file}, junk);
  EXPECT_EQ(run.code, kExitBadData);
  EXPECT_TRUE(
      run.err.ends_with(": 20 errors; reading stopped at 20 errors, 80 more lines not read\n"))
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 21);
}

TEST(TemplatesCommandTest, ListMarksWhatASessionWouldRefuseOrMendAndCheckTellsIt) {
  TempDir dir;
  const std::string file = dir / "t.kal";
  // The byte written below in the built record makes list report the name as mended, cut to 20.
  auto long_name = HandRecord("Long", {"l"});
  long_name[0] = 30;
  // The byte written below makes list report phrase 2 as mended, cut to 40.
  auto long_phrase = HandRecord("Phrase", {"a", "b"});
  long_phrase[23 + 41] = 99;  // phrase 2
  auto partial = HandRecord("Cut", {"c"});
  partial.resize(10);
  // HandRecord's third argument gives a stored phrase count apart from the phrases passed: 0 is
  // listed as refused, and 11 is listed as 10 and mended.
  WriteFileBytes(file, Concat({HandRecord("Good", {"g"}), HandRecord("None", {"x"}, 0),
                               HandRecord("Many", {"m"}, 11), long_name, long_phrase,
                               HandRecord("Good", {"again"}), HandRecord("", {"e"}),
                               HandRecord(std::string("Z\0", 2), {"z"}), partial}));
  const Ran list = Templates({"list", file});
  // list exits 0 even when records are marked. check, below, exits 1 for the same file.
  EXPECT_EQ(list.code, 0);
  EXPECT_EQ(list.out,
            "   1  \"Good\"                   1 phrase\n"
            "   2  \"None\"                   0 phrases  ! refused: no phrase\n"
            "   3  \"Many\"                  10 phrases  ! mended: count cut to 10\n"
            "   4  \"Long................\"   1 phrase  ! mended: name cut to 20\n"
            "   5  \"Phrase\"                 2 phrases  ! mended: phrase 2 cut to 40\n"
            "   6  \"Good\"                   1 phrase  ! unusable: name of record 1\n"
            "   7  \"\"                       1 phrase  ! unusable: empty name\n"
            "   8  \"Z\xe2\x90\x80\"                     1 phrase  ! not exportable: code 0\n"
            "   -  a partial record of 10 bytes at the end, not a record  ! partial record\n");

  const Ran check = Templates({"check", file});
  EXPECT_EQ(check.code, 1);
  std::vector<std::string> lines;
  std::istringstream s(check.out);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  // There are eight lines: one for each flagged record, 2 through 8, plus one for the partial
  // record.
  ASSERT_EQ(lines.size(), 8u) << check.out;
  EXPECT_EQ(lines[0], file + ": record 2 \"None\": its phrase count is 0; a session refuses it");
  EXPECT_EQ(
      lines[1],
      file +
          ": record 3 \"Many\": its phrase count is 11, beyond 10; a session shows the first 10");
  EXPECT_EQ(lines[7], file +
                          ": the last 10 bytes are a partial record, not a record; a session "
                          "ignores them and the next record stored goes over them");

  // Export leaves out what an import could not take back, and says so.
  const Ran exported = Templates({"export", file});
  EXPECT_EQ(exported.code, 1);
  EXPECT_EQ(FirstLine(exported.err), "kalmir: record 2 \"None\" left out: it holds no phrase");
  EXPECT_NE(exported.err.find("record 6 \"Good\" left out: record 1 has its name"),
            std::string::npos);
  EXPECT_NE(exported.err.find("record 8 \"Z\xe2\x90\x80\" left out: it holds code 0"),
            std::string::npos);
  EXPECT_TRUE(Templates({"import", dir / "back.kal"}, exported.out).code == 0) << exported.out;
}

// After a round trip, each record's name, phrase count and phrases must match byte for byte. The
// partial record is reported on stderr, but the export still exits 0.
TEST(TemplatesCommandTest, ExportThenImportIntoANewFileGivesTheSameTemplates) {
  TempDir dir;
  const std::string odd = dir / "odd.kal";
  WriteFileBytes(odd, OddFile());
  const Ran exported = Templates({"export", odd});
  ASSERT_EQ(exported.code, 0) << exported.err;
  // The partial record is not a template: told, not exported.
  EXPECT_EQ(exported.err, "kalmir: the last 200 bytes of " + odd +
                              " are a partial record, not a record; not exported\n");

  const std::string copy = dir / "copy.kal";
  const Ran imported = Templates({"import", copy}, exported.out);
  ASSERT_EQ(imported.code, 0) << imported.err;

  StoredRecords before, after;
  ASSERT_EQ(ReadStoredRecords(odd, before), kFileOk);
  ASSERT_EQ(ReadStoredRecords(copy, after), kFileOk);
  ASSERT_EQ(after.records.size(), before.records.size());
  // The copy holds no partial record, because import writes whole records.
  EXPECT_TRUE(after.partial.empty());
  for (size_t k = 0; k < before.records.size(); ++k) {
    SCOPED_TRACE(k);
    const TemplateRecord& b = before.records[k];
    const TemplateRecord& a = after.records[k];
    EXPECT_EQ(a.Name.text(), b.Name.text());
    EXPECT_EQ(a.PhraseCount, b.PhraseCount);
    // Only the first PhraseCount phrases are compared; slots beyond the count are not part of the
    // template.
    for (int s = 0; s < b.PhraseCount; ++s)
      EXPECT_EQ(a.Phrases[s].text(), b.Phrases[s].text()) << s;
  }
  // And the copy exports to the very same text.
  EXPECT_EQ(Templates({"export", copy}).out, exported.out);
}

}  // namespace
}  // namespace kalmir
