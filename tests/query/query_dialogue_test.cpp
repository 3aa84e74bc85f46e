/*
 * Drives QueryDialogue with scripted keys on a headless backend and checks what it leaves behind:
 * screen text and attributes, where the cursor waits, the pitches of its tones, the session
 * template and the template files on disk. Each test queues its keys before calling Run. A test
 * that wants to see a prompt queues too few keys, so the dialogue stops with ScriptExhausted while
 * it waits, and the screen is checked in that state. The Input path comes first, then the Select
 * path with SelectTest's prepared file of three records.
 */
#include "query/query_dialogue.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "console/pages.h"
#include "platform/runtime/console.h"
#include "platform/keys.h"
#include "store/template_test_support.h"

namespace kalmir {
namespace {

using namespace testing_support;
using Tones = std::vector<uint16_t>;

// Holds the two things the dialogue fills, the session template and the store whose file it opens,
// beside a temporary directory for template files. RowText takes a row and then the first and last
// columns, the last one included, so columns 35 to 41 hold the seven letters of "Option?".
struct QueryDialogueTest : MachineTest {
  TempDir dir;
  TemplateStore store;
  SessionTemplate session;

  // Runs on the fixture's machine, so keys typed after one call feed a later dialogue on that
  // machine, as the UTF-8 test does.
  void Run() { QueryDialogue(m, session, store); }

  // Types phrases, each ended by Enter, then the empty line that ends the series.
  void Phrases(const std::vector<std::string>& lines) {
    for (const auto& l : lines) Line(l);
    Enter();
  }

  // Concatenates the records into one file in the temporary directory and returns its path as
  // text, ready to be typed with Line.
  std::string MakeFile(const char* file, const std::vector<std::vector<uint8_t>>& records) {
    WriteFileBytes(dir.path / file, Concat(records));
    return dir / file;
  }

  // Checks the message on row 9: the text from column 3, attribute 15 from column 3 to `last`, and
  // attribute 7 just past it. `last` may lie beyond the text: the 33-character zero-phrase message
  // is highlighted to column 42.
  void ExpectMessage(const std::string& text, int last) {
    EXPECT_EQ(RowText(m, 9, 3, 2 + static_cast<int>(text.size())), text);
    EXPECT_TRUE(SpanHas(m, 3, 9, last, 15)) << text;
    EXPECT_EQ(AttributeAt(m, last + 1, 9), 7) << text;
  }

  // The cursor the backend last showed marks where the dialogue waits for a key.
  void ExpectWaitingAt(int column, int row) {
    EXPECT_EQ(backend.shown_cursor_column, column);
    EXPECT_EQ(backend.shown_cursor_row, row);
  }

  // Two spans start at column 4, on row 11 to column 25 and on row 12 to column 47. They are 15
  // while phrases are typed and after a recall, and 7 at the store question and after input ends.
  void ExpectInputSpans(bool on) {
    EXPECT_TRUE(SpanHas(m, 4, 11, 25, on ? 15 : 7));
    EXPECT_TRUE(SpanHas(m, 4, 12, 47, on ? 15 : 7));
  }

  // 69 blanks fill columns 3 to 71, and the plain attribute reaches column 76.
  void ExpectMessageLineClear() {
    EXPECT_EQ(RowText(m, 9, 3, 71), std::string(69, ' '));
    EXPECT_TRUE(SpanHas(m, 3, 9, 76, 7));
  }
};

// --- The option --------------------------------------------------------------

TEST_F(QueryDialogueTest, TheOptionPromptIgnoresEveryOtherKey) {
  // None of these keys is an option letter, so the prompt consumes each one and keeps waiting.
  Enter();
  backend.PressKey(kKeyEsc);
  Type("xY");
  backend.PressExtended(kScanPgUp);    // its scan code is the code of I
  backend.PressExtended(kScanDelete);  // and this one of S
  EXPECT_THROW(Run(), ScriptExhausted);
  EXPECT_EQ(RowText(m, 3, 35, 41), "Option?");
  EXPECT_TRUE(SpanHas(m, 35, 3, 41, 15));
  ExpectWaitingAt(43, 3);
  // Only the prompt's own tone sounds; the ignored keys make none.
  EXPECT_EQ(TonePitches(backend), Tones{600});
  EXPECT_EQ(backend.pending_input(), 0u);
}

// --- The Input path ------------------------------------------------------------

TEST_F(QueryDialogueTest, ThreePhrasesWithoutStoring) {
  Type("i");
  Phrases({"one", "two", "three"});
  // q is ignored at the store question, and n declines storing.
  Type("qn");
  Run();
  EXPECT_EQ(session.PhraseCount, 3);
  EXPECT_EQ(session.Phrases[2].text(), "three");
  // The slot past the count stays empty.
  EXPECT_EQ(session.Phrases[3].length, 0);
  EXPECT_EQ(TonePitches(backend), (Tones{600, 1300, 1900}));
  // Phrase i is shown on row 14 + i from column 7, so the third phrase sits on row 16.
  EXPECT_EQ(RowText(m, 16, 7, 11), "three");
  EXPECT_FALSE(SpanHas(m, 35, 3, 41, 15));
  ExpectInputSpans(false);
  ExpectMessageLineClear();
  EXPECT_FALSE(store.file.is_open());
  EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST_F(QueryDialogueTest, TheStorePromptWaitsAtColumn39) {
  Type("I");
  Phrases({"a"});
  EXPECT_THROW(Run(), ScriptExhausted);
  // The trailing blanks are part of the message, and the answer is awaited at column 39.
  ExpectMessage("Do you wish to store this Template?   ", 44);
  ExpectWaitingAt(39, 9);
  ExpectInputSpans(false);
  EXPECT_EQ(TonePitches(backend), (Tones{600, 1300, 1900}));
}

TEST_F(QueryDialogueTest, AZeroPhraseSeriesIsRefusedAndEntryStartsAgainAtLine1) {
  Type("I");
  Enter();
  EXPECT_THROW(Run(), ScriptExhausted);
  ExpectMessage("Can't accept a Zero-Phrase Series", 42);
  ExpectInputSpans(true);
  ExpectWaitingAt(7, 14);
  // 5000 sounds with the refusal, and 1300 sounds again as entry restarts on row 14, the first
  // phrase line.
  EXPECT_EQ(TonePitches(backend), (Tones{600, 1300, 5000, 1300}));
}

TEST_F(QueryDialogueTest, AfterAZeroPhraseSeriesTheNextSeriesIsTaken) {
  Type("I");
  Enter();
  Phrases({"abc"});
  Type("N");
  Run();
  EXPECT_EQ(session.PhraseCount, 1);
  EXPECT_EQ(TonePitches(backend), (Tones{600, 1300, 5000, 1300, 1900}));
}

TEST_F(QueryDialogueTest, TenLinesEndTheSeriesWithoutAnEmptyLine) {
  Type("I");
  for (int i = 1; i <= 10; ++i) Line("phrase " + std::to_string(i));
  // The tenth Enter already ended the series, so N answers the store question.
  Type("N");
  Run();
  EXPECT_EQ(session.PhraseCount, 10);
  EXPECT_EQ(session.Phrases[9].text(), "phrase 10");
  // The tenth phrase is on row 14 + 9 = 23.
  EXPECT_EQ(RowText(m, 23, 7, 15), "phrase 10");
}

TEST_F(QueryDialogueTest, AnEmptyLineIsNeverCounted) {
  for (int typed : {9, 3, 1}) {
    // A fresh backend and machine for each count keep the scripts apart; key 13 is Enter.
    HeadlessBackend b;
    Machine mm(b);
    SessionTemplate s;
    b.TypeText("I");
    for (int i = 1; i <= typed; ++i) {
      b.TypeText("x");
      b.PressKey(13);
    }
    b.PressKey(13);
    b.TypeText("n");
    QueryDialogue(mm, s, store);
    EXPECT_EQ(s.PhraseCount, typed);
  }
}

TEST_F(QueryDialogueTest, StoringInANewFileCreatesItAfterTheNotFoundReport) {
  Type("I");
  Phrases({"one", "two", "three"});
  Type("Y");
  Line(dir / "new.tpl");
  Line("Calm");
  Run();

  const auto file = ReadFileBytes(dir.path / "new.tpl");
  // A record is 433 bytes: a length byte and 20 name bytes, bytes 21 and 22 (here 3 and 0), then
  // ten 41-byte phrase slots, each a length byte and 40 bytes of space-padded text. That gives 21
  // + 2 + 10 × 41 = 433.
  ASSERT_EQ(file.size(), 433u);
  EXPECT_EQ(file[0], 4);
  EXPECT_EQ(std::string(file.begin() + 1, file.begin() + 5), "Calm");
  EXPECT_EQ(file[21], 3);
  EXPECT_EQ(file[22], 0);
  EXPECT_EQ(file[23], 3);
  EXPECT_EQ(std::string(file.begin() + 24, file.begin() + 64), "one" + std::string(37, ' '));
  // Slot 2 starts at 23 + 2 × 41 = 105, and "three" gives it the length byte 5.
  EXPECT_EQ(file[64 + 41], 5);
  // The empty line that ended the series is past the count: its slot, like
  // those after it, goes to disk all zero.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 23 + 3 * 41, file.end()),
            std::vector<uint8_t>(7 * 41, 0));

  EXPECT_EQ(TonePitches(backend), (Tones{600, 1300, 1900, 2000, 2000, 1500, 2500}));
  // Pins the start of the sixth tone 6.05 seconds after the fifth.
  EXPECT_EQ(backend.tones[5].start_micros - backend.tones[4].start_micros, 6'050'000u);
  EXPECT_EQ(session.PhraseCount, 3);
  EXPECT_FALSE(store.file.is_open());
  ExpectMessageLineClear();  // the creation cleared the report
}

TEST_F(QueryDialogueTest, ATypedFileNameReachesTheDiskAsUtf8) {
  // "Übung.kal" as the keyboard types it: Ü is code page 437 code 0x9A. The
  // record's name keeps its code page 437 byte inside the file.
  Type("I");
  Phrases({"one"});
  Type("y");
  Line(dir /
       "\x9a"
       "bung.kal");
  Line(
      "\x9a"
      "bung");
  Run();
  // The file system gets Ü as the UTF-8 bytes C3 9C, and no file carries the raw 0x9A byte.
  EXPECT_EQ(fs::file_size(dir.path / "\xc3\x9c"
                                     "bung.kal"),
            433u);
  EXPECT_FALSE(fs::exists(dir.path / "\x9a"
                                     "bung.kal"));
  const auto file = ReadFileBytes(dir.path /
                                  "\xc3\x9c"
                                  "bung.kal");
  // The length byte 5 is followed by the name, whose first byte is still 0x9A.
  EXPECT_EQ(std::string(file.begin(), file.begin() + 6),
            "\x05\x9a"
            "bung");

  // The same name typed again finds the file to recall the template from.
  Type("S");
  Line(dir /
       "\x9a"
       "bung.kal");
  Line(
      "\x9a"
      "bung");
  SessionTemplate recalled;
  // A fresh template for the recall; the keys typed after the first dialogue feed this one.
  QueryDialogue(m, recalled, store);
  EXPECT_EQ(recalled.PhraseCount, 1);
  EXPECT_EQ(recalled.Phrases[0].text(), "one");
}

TEST_F(QueryDialogueTest, StoringInADirectoryThatDoesNotExistAsksForTheNameAgain) {
  Type("I");
  Phrases({"one"});
  Type("y");
  Line(dir / "nowhere/t.tpl");
  Line(dir / "t.tpl");
  Line("Calm");
  Run();
  // For the first name, a failed open (2000, 2000, 1500) is followed by 2000 and 1500 for the
  // failed creation. The second name then gets the same sequence as a new file.
  EXPECT_EQ(TonePitches(backend),
            (Tones{600, 1300, 1900, 2000, 2000, 1500, 2000, 1500, 2000, 2000, 1500, 2500}));
  EXPECT_FALSE(fs::exists(dir.path / "nowhere"));
  EXPECT_EQ(fs::file_size(dir.path / "t.tpl"), 433u);
}

TEST_F(QueryDialogueTest, StoringToADirectoryNameLeavesItAndAsksAgain) {
  fs::create_directory(dir.path / "sub");
  fs::create_directory(dir.path / "sub/inner");
  Type("I");
  Phrases({"one"});
  Type("y");
  Line(dir / "sub");
  Line(dir / "t.tpl");
  Line("Calm");
  Run();
  EXPECT_TRUE(fs::is_directory(dir.path / "sub/inner"));
  EXPECT_EQ(fs::file_size(dir.path / "t.tpl"), 433u);
  // Open and creation both failed, then the name was asked again.
  EXPECT_EQ(TonePitches(backend),
            (Tones{600, 1300, 1900, 2000, 2000, 1500, 2000, 1500, 2000, 2000, 1500, 2500}));
}

TEST_F(QueryDialogueTest, AFileThatCannotBeOpenedIsNeverCutToNothing) {
  const std::string path = MakeFile("ro.tpl", {HandRecord("Keep", {"me"})});
  const auto before = ReadFileBytes(path);
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Opening in append mode tests write access without changing the file. A user who passes it,
  // such as root, cannot run this test.
  if (std::ofstream(path, std::ios::app).is_open()) {
    GTEST_SKIP() << "this user may write to a read-only file";
  }
  Type("I");
  Phrases({"one"});
  Type("y");
  Line(path);
  Line(dir / "other.tpl");
  Line("Calm");
  Run();
  // The refused attempt left every byte as it was.
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(fs::file_size(dir.path / "other.tpl"), 433u);
}

TEST_F(QueryDialogueTest, StoringAnExistingNameWithYReplacesIt) {
  const std::string path =
      MakeFile("t", {HandRecord("A", {"a"}), HandRecord("Calm", {"old"}), HandRecord("C", {"c"})});
  Type("I");
  Phrases({"new"});
  Type("y");
  Line(path);
  Line("Calm");
  Type("Y");
  Run();
  const auto file = ReadFileBytes(path);
  // Three records of 433 bytes stay three: Calm is replaced in place, so its first phrase lies at
  // 433 + 24.
  ASSERT_EQ(file.size(), 1299u);
  EXPECT_EQ(std::string(file.begin() + 433 + 24, file.begin() + 433 + 27), "new");
  // 500 is the last tone; it comes after the record name is typed and before the Y that confirms.
  EXPECT_EQ(TonePitches(backend), (Tones{600, 1300, 1900, 2000, 2500, 500}));
}

TEST_F(QueryDialogueTest, AFailedWriteIsToldAndTheSessionGoesOn) {
  const std::string path = MakeFile("t", {HandRecord("A", {"a"})});
  const auto before = ReadFileBytes(path);
  Type("I");
  Phrases({"one", "two"});
  Type("y");
  Line(path);
  Line("Calm");
  {
    // The limit allows 483 bytes, 50 past the single record, so a second record cannot be appended
    // whole. The block lifts the limit before the file is read back.
    FileSizeLimit limit(433 + 50);
    Run();
  }
  // Nothing of the partial record remains.
  EXPECT_EQ(ReadFileBytes(path), before);
  ExpectMessage("Could not write the Template to the file.", 44);
  EXPECT_EQ(session.PhraseCount, 2);
  EXPECT_FALSE(store.file.is_open());
  EXPECT_EQ(TonePitches(backend), (Tones{600, 1300, 1900, 2000, 2500, 2000, 1500}));
}

// --- The Select path -----------------------------------------------------------

struct SelectTest : QueryDialogueTest {
  std::string file;
  void SetUp() override {
    // Empty is built with 0 as the third argument, and the tests treat it as a record without
    // phrases.
    file = MakeFile("t", {HandRecord("Alpha", {"a1"}), HandRecord("Three", {"one", "two", "three"}),
                          HandRecord("Empty", {"x"}, 0)});
  }
};

TEST_F(SelectTest, AFoundRecordEndsTheDialogueWithItsPhrasesShown) {
  Type("S");
  Line(file);
  Line("Three");
  Run();
  EXPECT_EQ(session.PhraseCount, 3);
  EXPECT_EQ(session.Phrases[1].text(), "two");
  EXPECT_EQ(RowText(m, 14, 7, 9), "one");
  EXPECT_EQ(RowText(m, 16, 7, 11), "three");
  // Row 17 stays blank past the third phrase.
  EXPECT_EQ(RowText(m, 17, 7, 11), "     ");
  ExpectInputSpans(true);
  // 2857 sounds when the record is found.
  EXPECT_EQ(TonePitches(backend), (Tones{600, 2000, 2500, 2857}));
  EXPECT_FALSE(store.file.is_open());
}

// A file the user may read but not write is recalled. Root may write to any
// file, so as root the dialogue runs in a child process that has become an
// ordinary user.
TEST_F(SelectTest, AFileThatMayOnlyBeReadIsRecalled) {
  // The file becomes read-only for everyone. The directory gives others read and search access
  // only, so an ordinary user can reach the file but create nothing beside it.
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  Type("S");
  Line(file);
  Line("Three");
  if (geteuid() != 0) {
    Run();
    EXPECT_EQ(session.PhraseCount, 3);
    return;
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    // The group must change first, because once the user id is no longer root, setgid is refused.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    // _exit ends the child at once, so it never goes on into the rest of the test program. Each
    // code tells the parent what went wrong.
    if (std::ofstream(file, std::ios::app).is_open()) _exit(3);  // still writable
    try {
      Run();
    } catch (...) {
      _exit(4);  // asked again: the file was not found
    }
    // The child exits with 0 only when the recall took all three phrases of Three.
    _exit(session.PhraseCount == 3 && session.Phrases[1].text() == "two" ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no ordinary user; 3: still writable; 4: not found";
}

TEST_F(SelectTest, AMissingFileAsksWhetherToTryAnother) {
  Type("s");
  Line(dir / "nofile");
  EXPECT_THROW(Run(), ScriptExhausted);
  // 3100 sounds with this question, and the cursor waits at column 30 on row 9.
  ExpectMessage("Want to try another File?      ", 32);
  ExpectWaitingAt(30, 9);
  EXPECT_EQ(TonePitches(backend), (Tones{600, 2000, 2000, 1500, 3100}));
}

TEST_F(SelectTest, NoAnotherFileStartsANewPassAndYesAsksForTheName) {
  Type("s");
  Line(dir / "nofile");
  Type("xn");  // x is ignored
  // After n the dialogue starts over at the option prompt, hence the second 600.
  Type("S");
  Line(dir / "nofile");
  Type("Y");
  Line(file);
  Line("Alpha");
  Run();
  EXPECT_EQ(session.PhraseCount, 1);
  EXPECT_EQ(TonePitches(backend),
            (Tones{600, 2000, 2000, 1500, 3100, 600, 2000, 2000, 1500, 3100, 2000, 2500, 2857}));
}

TEST_F(SelectTest, AMissingRecordIsListedThenAnotherIsAskedFor) {
  Type("S");
  Line(file);
  // Names are compared case by case, so "alpha" misses Alpha.
  Line("alpha");
  Type(" ");  // leaves the listing
  EXPECT_THROW(Run(), ScriptExhausted);
  ExpectMessage("Want to try another Record?      ", 36);
  ExpectWaitingAt(31, 9);
  // The form's heading is back on row 2 once the listing is left.
  EXPECT_EQ(RowText(m, 2, 4, 29), "Input new Session Template");
  EXPECT_EQ(TonePitches(backend), (Tones{600, 2000, 2500, 2857, 1500, 400}));
}

TEST_F(SelectTest, YesAnotherRecordAsksForItsName) {
  Type("S");
  Line(file);
  Line("alpha");
  Type(" Y");
  Line("Alpha");
  Run();
  EXPECT_EQ(session.PhraseCount, 1);
  EXPECT_EQ(session.Phrases[0].text(), "a1");
  EXPECT_EQ(TonePitches(backend), (Tones{600, 2000, 2500, 2857, 1500, 400, 2500, 2857}));
}

TEST_F(SelectTest, NoAnotherRecordClosesTheFileAndStartsANewPass) {
  Type("S");
  Line(file);
  Line("Nope");
  Type(" N");
  EXPECT_THROW(Run(), ScriptExhausted);
  EXPECT_FALSE(store.file.is_open());
  // The form is shown afresh: the name typed before is gone.
  EXPECT_EQ(RowText(m, 7, 34, 37), "    ");
  ExpectWaitingAt(43, 3);
  EXPECT_EQ(TonePitches(backend).back(), 600);
}

TEST_F(SelectTest, ARecordWithoutPhrasesIsRefusedAndAnotherMayBeTried) {
  // Starting from zero, a count of 3 can only come from the record Three.
  session.PhraseCount = 0;
  Type("S");
  Line(file);
  Line("Empty");
  Type("y");
  Line("Three");
  Run();
  EXPECT_EQ(session.PhraseCount, 3);
  EXPECT_EQ(TonePitches(backend), (Tones{600, 2000, 2500, 2857, 1500, 400, 2500, 2857}));
}

TEST_F(SelectTest, TheDialogueNeverReturnsWithoutPhrases) {
  Type("S");
  Line(file);
  Line("Empty");
  Type("n");
  EXPECT_THROW(Run(), ScriptExhausted);
  // Answering n to another record leads back to the option prompt, with the store's file closed.
  ExpectWaitingAt(43, 3);  // asked for the option again
  EXPECT_FALSE(store.file.is_open());
}

}  // namespace
}  // namespace kalmir
