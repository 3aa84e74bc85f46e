/*
 * Tests the template file store, a file of fixed-size records that the store opens or creates. It
 * covers the lock a store holds against other writers, and the replace check that asks before
 * overwriting a record of the same name. It also covers writing a record in place or at the end,
 * loading a found record into a SessionTemplate, and listing the record names when a lookup
 * misses. Each test starts on the Query form, so message and phrase text can be read at fixed rows
 * and columns. Key presses are scripted on the backend before the call that reads them, and a read
 * past the script throws ScriptExhausted, which tests use to stop at a waiting prompt.
 */
#include "store/template_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/form_fields.h"
#include "console/pages.h"
#include "platform/keys.h"
#include "platform/runtime/console.h"
#include "store/template_test_support.h"

namespace kalmir {
namespace {

using namespace testing_support;

// A temporary directory, one TemplateStore whose buffer, open file and lock the helpers share, and
// the SessionTemplate a lookup fills.
struct TemplateFileTest : MachineTest {
  TempDir dir;
  TemplateStore store;
  SessionTemplate session;

  // The Query form gives the message line on row 9 and the phrase rows from 14 that the checks
  // read.
  void SetUp() override { ShowPage(m, QueryForm); }

  // Writes a file of records named as given, each with one phrase "<name>!".
  std::string MakeFile(const char* file, const std::vector<std::string>& names,
                       std::vector<uint8_t> tail = {}) {
    // The tail is appended after the whole records, so a test can leave a partial record at the
    // end of the file; by default it is empty.
    std::vector<std::vector<uint8_t>> records;
    for (const auto& n : names) records.push_back(HandRecord(n, {n + "!"}));
    records.push_back(tail);
    WriteFileBytes(dir.path / file, Concat(records));
    // The path is returned as a string in the form the store calls take.
    return dir / file;
  }

  std::vector<uint8_t> Bytes(const char* file) const { return ReadFileBytes(dir.path / file); }

  // Stores a template under `name` as the Query dialogue does after the record
  // name was given: the replace check, the buffer filled, the write.
  Outcome Store(std::string name, const std::vector<std::string>& phrases) {
    // The replace check can read keys and change the name (after an N answer it asks for another),
    // so the buffer is filled from the name only after it.
    ReplaceCheck(m, store, name);
    store.buffer.Name.Assign(name);
    for (size_t i = 0; i < phrases.size(); ++i) {
      // Each filled slot is blanked with spaces first, so the characters past the phrase length
      // are spaces.
      store.buffer.Phrases[i].chars.fill(' ');
      store.buffer.Phrases[i].length = static_cast<uint8_t>(phrases[i].size());
      std::copy(phrases[i].begin(), phrases[i].end(), store.buffer.Phrases[i].chars.begin());
    }
    store.buffer.PhraseCount = static_cast<int16_t>(phrases.size());
    return WriteTemplateRecord(m, store);
  }

  std::vector<uint8_t> RecordAt(const std::vector<uint8_t>& file, int k) const {
    // Records are a fixed 433 bytes: a name length byte, 20 name bytes, a two-byte phrase count
    // and ten 41-byte phrase slots (1 + 20 + 2 + 410). Record k therefore starts at 433 k, so
    // record 2 starts at 866.
    return std::vector<uint8_t>(file.begin() + 433 * k, file.begin() + 433 * (k + 1));
  }

  // The report of a failed open or create puts the message on row 9 from column 3, highlighted in
  // attribute 15 up to column 40 with 7 after. It sounds 2000 Hz, then 1500 Hz. first_tone skips
  // any tones sounded earlier in the test.
  void ExpectFileFailureReport(size_t first_tone = 0) {
    EXPECT_EQ(RowText(m, 9, 3, 26), "File or Path not found. ");
    EXPECT_TRUE(SpanHas(m, 3, 9, 40, 15));
    EXPECT_EQ(AttributeAt(m, 41, 9), 7);
    ASSERT_GE(backend.tones.size(), first_tone + 2);
    EXPECT_EQ(backend.tones[first_tone].hz, 2000);
    EXPECT_EQ(backend.tones[first_tone + 1].hz, 1500);
    // 50 ms of tone, then the 6-second wait.
    EXPECT_EQ(backend.tones[first_tone + 1].start_micros - backend.tones[first_tone].start_micros,
              6'050'000u);
  }
};

// --- One writer at a time --------------------------------------------------

TEST_F(TemplateFileTest, AStoreWaitsForAnotherWriterThenTakesTheFailurePathOfAnOpen) {
  const std::string path = MakeFile("t", {"A"});
  const auto before = Bytes("t");
  // Another writer (an import, another session) holds the file: a lock of
  // its own, on an open of its own.
  FileLock other;
  // A second FileLock stands for another writer that holds the file.
  ASSERT_EQ(other.TryLock(path), LockResult::kLocked);

  // While the lock is held elsewhere, a storing open waits kStoreLockWaitMs on the session clock
  // and then fails as a missing file does, holding neither the file nor the lock.
  EXPECT_EQ(OpenTemplateFile(m, store, path, OpenFor::kStoring), Outcome::kFailed);
  EXPECT_FALSE(store.file.is_open());
  EXPECT_FALSE(store.lock.locked());
  // The wait is on the session's clock, before the report and its tones.
  ASSERT_FALSE(backend.tones.empty());
  EXPECT_GE(backend.tones[0].start_micros, kStoreLockWaitMs * 1000u);
  ExpectFileFailureReport();
  // The creation that follows a failed open never touches the file.
  EXPECT_EQ(CreateTemplateFile(m, store, path), Outcome::kFailed);
  EXPECT_EQ(Bytes("t"), before);

  // Once the other writer is done, the store goes through and holds the lock
  // until the close.
  other.Unlock();
  EXPECT_EQ(OpenTemplateFile(m, store, path, OpenFor::kStoring), Outcome::kDone);
  EXPECT_TRUE(store.lock.locked());
  FileLock late;
  // A busy result here shows the store keeps its lock from the open through the write, until
  // CloseTemplateFile.
  EXPECT_EQ(late.TryLock(path), LockResult::kBusy);
  EXPECT_EQ(Store("B", {"b"}), Outcome::kDone);
  CloseTemplateFile(store);
  EXPECT_EQ(late.TryLock(path), LockResult::kLocked);
  // Two 433-byte records: the original A and the appended B.
  EXPECT_EQ(Bytes("t").size(), 866u);
}

TEST_F(TemplateFileTest, LookingRecordsUpTakesNoLock) {
  const std::string path = MakeFile("t", {"A"});
  FileLock other;
  ASSERT_EQ(other.TryLock(path), LockResult::kLocked);
  // A plain open, used for lookups, succeeds even while another writer holds the lock.
  EXPECT_EQ(OpenTemplateFile(m, store, path), Outcome::kDone);
  EXPECT_TRUE(backend.tones.empty());  // no wait, no report
  EXPECT_EQ(LoadTemplateRecord(m, store, session, "A"), Outcome::kDone);
}

TEST_F(TemplateFileTest, ANewFileIsLockedFromItsCreation) {
  // Creation takes the lock at once, so another locker is turned away until the close.
  EXPECT_EQ(CreateTemplateFile(m, store, dir / "new"), Outcome::kDone);
  FileLock other;
  EXPECT_EQ(other.TryLock(dir / "new"), LockResult::kBusy);
  CloseTemplateFile(store);
  EXPECT_EQ(other.TryLock(dir / "new"), LockResult::kLocked);
}

// --- Open and create -------------------------------------------------------

TEST_F(TemplateFileTest, OpeningAMissingFileReportsItWithTonesAndAWait) {
  // The open reports the missing file and does not create it.
  EXPECT_EQ(OpenTemplateFile(m, store, dir / "missing"), Outcome::kFailed);
  ExpectFileFailureReport();
  EXPECT_FALSE(store.file.is_open());
  EXPECT_FALSE(fs::exists(dir.path / "missing"));
}

TEST_F(TemplateFileTest, OpeningAnExistingFileLeavesTheMessageLineAlone) {
  const std::string path = MakeFile("t", {"A"});
  // An earlier message must survive a successful open, which starts at record 0.
  ShowMessage(m, "earlier", 20);
  EXPECT_EQ(OpenTemplateFile(m, store, path), Outcome::kDone);
  EXPECT_TRUE(store.file.is_open());
  EXPECT_EQ(store.file.Position(), 0);
  EXPECT_EQ(RowText(m, 9, 3, 9), "earlier");
  EXPECT_TRUE(backend.tones.empty());
}

TEST_F(TemplateFileTest, CreatingClearsTheMessageAndMakesAnEmptyFile) {
  // The failed open leaves a message, and the create must clear it: 69 spaces over columns 3 to 71
  // and attribute 7 up to column 76.
  EXPECT_EQ(OpenTemplateFile(m, store, dir / "new"), Outcome::kFailed);
  EXPECT_EQ(CreateTemplateFile(m, store, dir / "new"), Outcome::kDone);
  EXPECT_EQ(RowText(m, 9, 3, 71), std::string(69, ' '));
  EXPECT_TRUE(SpanHas(m, 3, 9, 76, 7));
  EXPECT_EQ(fs::file_size(dir.path / "new"), 0u);
  EXPECT_EQ(backend.tones.size(), 2u);  // only those of the failed open
}

TEST_F(TemplateFileTest, CreatingNeverReplacesAFileThatExists) {
  const std::string path = MakeFile("kept", {"A", "B"});
  const auto before = Bytes("kept");
  // Create refuses a file that already exists, reports it like a failed open and leaves the file's
  // bytes alone.
  EXPECT_EQ(CreateTemplateFile(m, store, path), Outcome::kFailed);
  ExpectFileFailureReport();
  EXPECT_EQ(Bytes("kept"), before);
  EXPECT_FALSE(store.file.is_open());
}

TEST_F(TemplateFileTest, CreatingInADirectoryThatDoesNotExistFails) {
  // A missing parent directory is a failure, and no directory is made for it.
  EXPECT_EQ(CreateTemplateFile(m, store, dir / "no-such-dir/t"), Outcome::kFailed);
  ExpectFileFailureReport();
  EXPECT_FALSE(fs::exists(dir.path / "no-such-dir"));
}

TEST_F(TemplateFileTest, ADirectoryIsNotATemplateFile) {
  fs::create_directory(dir.path / "sub");
  // A directory fails both an open and a create, and it remains a directory.
  EXPECT_EQ(OpenTemplateFile(m, store, dir / "sub"), Outcome::kFailed);
  EXPECT_EQ(CreateTemplateFile(m, store, dir / "sub"), Outcome::kFailed);
  EXPECT_TRUE(fs::is_directory(dir.path / "sub"));
}

// --- Replace check and write -------------------------------------------------

TEST_F(TemplateFileTest, StoringInAnEmptyFileMakesRecordZero) {
  ASSERT_EQ(CreateTemplateFile(m, store, dir / "t"), Outcome::kDone);
  // Record zero of a new file holds name length 4 and "Calm". It then holds phrase count 1 as a
  // low byte at 21 and a high byte at 22, and phrase 0's length, 9, at byte 23.
  EXPECT_EQ(Store("Calm", {"I am calm"}), Outcome::kDone);
  const auto file = Bytes("t");
  ASSERT_EQ(file.size(), 433u);
  EXPECT_EQ(file[0], 4);
  EXPECT_EQ(std::string(file.begin() + 1, file.begin() + 5), "Calm");
  EXPECT_EQ(file[21], 1);
  EXPECT_EQ(file[22], 0);
  EXPECT_EQ(file[23], 9);
}

TEST_F(TemplateFileTest, ReplacingRecordTwoOfFiveRewritesItInPlace) {
  const std::string path = MakeFile("t", {"A", "B", "C", "D", "E"});
  const auto before = Bytes("t");
  // Until the script reaches 'y', the replace question leaves 'x' and carriage return unanswered.
  backend.PressKey('x');  // ignored
  backend.PressKey(13);   // ignored
  backend.PressKey('y');
  ASSERT_EQ(OpenTemplateFile(m, store, path, OpenFor::kStoring), Outcome::kDone);
  EXPECT_EQ(Store("C", {"new one", "new two"}), Outcome::kDone);

  const auto after = Bytes("t");
  // A replace keeps the five-record size of 2165 bytes and changes only record 2 at offset 866.
  ASSERT_EQ(after.size(), 2165u);
  for (int k : {0, 1, 3, 4}) EXPECT_EQ(RecordAt(after, k), RecordAt(before, k)) << k;
  // Record 2's phrase count is now 2, and the text of its first phrase starts 24 bytes into the
  // record.
  EXPECT_EQ(after[866 + 21], 2);
  EXPECT_EQ(std::string(after.begin() + 866 + 24, after.begin() + 866 + 31), "new one");
  // Only the 500 Hz tone of the replace question sounds.
  EXPECT_EQ(TonePitches(backend), std::vector<uint16_t>{500});
  EXPECT_EQ(RowText(m, 9, 3, 71), std::string(69, ' '));  // cleared after the answer
}

TEST_F(TemplateFileTest, TheReplaceQuestionWaitsAtColumn35) {
  const std::string path = MakeFile("t", {"A", "B"});
  ASSERT_EQ(OpenTemplateFile(m, store, path), Outcome::kDone);
  std::string name = "B";
  // With no key scripted the check stops at the question, which lets the test read the prompt as
  // it waits.
  EXPECT_THROW(ReplaceCheck(m, store, name), ScriptExhausted);
  EXPECT_EQ(RowText(m, 9, 3, 40), "Record already exists. Replace?       ");
  // The question is highlighted in attribute 15 up to column 33, and the cursor waits at column 35
  // on row 9 for the answer.
  EXPECT_TRUE(SpanHas(m, 3, 9, 33, 15));
  EXPECT_EQ(AttributeAt(m, 34, 9), 7);
  EXPECT_EQ(backend.shown_cursor_column, 35);
  EXPECT_EQ(backend.shown_cursor_row, 9);
}

TEST_F(TemplateFileTest, AnsweringNThenANewNameAppends) {
  const std::string path = MakeFile("t", {"A", "B", "C"});
  const auto before = Bytes("t");
  backend.PressKey('n');
  // After N, "Fresh" is given as the new name; it matches no record, so the store appends it.
  Line("Fresh");
  ASSERT_EQ(OpenTemplateFile(m, store, path, OpenFor::kStoring), Outcome::kDone);
  EXPECT_EQ(Store("B", {"p"}), Outcome::kDone);
  const auto after = Bytes("t");
  ASSERT_EQ(after.size(), 1732u);
  // The first three records are kept byte for byte, and the new one starts at 1299 with name
  // length 5.
  EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 1299), before);
  EXPECT_EQ(after[1299], 5);
  EXPECT_EQ(std::string(after.begin() + 1300, after.begin() + 1305), "Fresh");
  // The tones: the replace question, then the record-name field.
  EXPECT_EQ(TonePitches(backend), (std::vector<uint16_t>{500, 2500}));
}

TEST_F(TemplateFileTest, AnsweringNThenTheSameNameAsksAgainFromTheFirstRecord) {
  const std::string path = MakeFile("t", {"A", "B", "C"});
  backend.PressKey('N');
  // After N, the re-entered name is checked again from record 0, so the Y that follows replaces
  // record 0.
  Line("A");  // matches record 0, found by scanning again from the start
  backend.PressKey('Y');
  ASSERT_EQ(OpenTemplateFile(m, store, path, OpenFor::kStoring), Outcome::kDone);
  EXPECT_EQ(Store("C", {"replaced"}), Outcome::kDone);
  const auto after = Bytes("t");
  ASSERT_EQ(after.size(), 1299u);
  EXPECT_EQ(after[21], 1);
  EXPECT_EQ(std::string(after.begin() + 24, after.begin() + 32), "replaced");
  // Record 2 still holds "C", and the file stays at three records.
  EXPECT_EQ(after[866 + 1], 'C');
  EXPECT_EQ(TonePitches(backend), (std::vector<uint16_t>{500, 2500, 500}));
}

TEST_F(TemplateFileTest, NamesThatDifferInCaseOrByALeadingSpaceAreDifferentRecords) {
  const std::string path = MakeFile("t", {"Alpha"});
  ASSERT_EQ(OpenTemplateFile(m, store, path, OpenFor::kStoring), Outcome::kDone);
  // Name matching is exact, so both stores append without asking.
  EXPECT_EQ(Store("alpha", {"x"}), Outcome::kDone);
  CloseTemplateFile(store);
  ASSERT_EQ(OpenTemplateFile(m, store, path, OpenFor::kStoring), Outcome::kDone);
  EXPECT_EQ(Store(" Alpha", {"y"}), Outcome::kDone);
  CloseTemplateFile(store);
  EXPECT_TRUE(backend.tones.empty());  // never asked to replace
  const auto after = Bytes("t");
  ASSERT_EQ(after.size(), 1299u);
  EXPECT_EQ(std::string(after.begin() + 434, after.begin() + 439), "alpha");
  // The second new record, " Alpha", has name length 6 because its leading space counts.
  EXPECT_EQ(after[866], 6);
  EXPECT_EQ(std::string(after.begin() + 867, after.begin() + 873), " Alpha");
}

TEST_F(TemplateFileTest, AnAppendedRecordCarriesNothingOfTheLastRecordRead) {
  // The replace check reads every record into the buffer; the longer name
  // and the phrases read last must not reach the new record's spare bytes.
  WriteFileBytes(dir.path / "t",
                 Concat({HandRecord("A", {"a"}), HandRecord("LongerName12345", {"zzzz", "y"})}));
  ASSERT_EQ(OpenTemplateFile(m, store, dir / "t", OpenFor::kStoring), Outcome::kDone);
  EXPECT_EQ(Store("ab", {"p"}), Outcome::kDone);
  const auto after = Bytes("t");
  ASSERT_EQ(after.size(), 1299u);
  // The new record holds name length 2, then "ab" and zero bytes to fill the 20-byte name field,
  // then phrase 0 padded with spaces to 40 characters. The nine unused slots are all zero, with
  // nothing left from "LongerName12345", "zzzz" or "y".
  EXPECT_EQ(after[866], 2);
  EXPECT_EQ(std::string(after.begin() + 867, after.begin() + 887), "ab" + std::string(18, '\0'));
  EXPECT_EQ(std::string(after.begin() + 866 + 24, after.begin() + 866 + 64),
            "p" + std::string(39, ' '));
  EXPECT_EQ(std::vector<uint8_t>(after.begin() + 866 + 64, after.end()),
            std::vector<uint8_t>(9 * 41, 0));
}

TEST_F(TemplateFileTest, APartialRecordAtTheEndIsOverwrittenByTheNextAppend) {
  // A 100-byte tail is shorter than a record and is never read as one, so "Z" matches nothing and
  // asks no question.
  const std::string path = MakeFile("t", {"A", "B"}, std::vector<uint8_t>(100, 'Z'));
  ASSERT_EQ(OpenTemplateFile(m, store, path, OpenFor::kStoring), Outcome::kDone);
  EXPECT_EQ(Store("Z", {"p"}), Outcome::kDone);
  const auto after = Bytes("t");
  // The new record is written at 866, over the tail, and the file ends at three whole records.
  ASSERT_EQ(after.size(), 1299u);
  EXPECT_EQ(after[866], 1);
  EXPECT_EQ(after[867], 'Z');
  EXPECT_EQ(after[866 + 21], 1);
}

TEST_F(TemplateFileTest, ADamagedNameIsComparedOnlyUpToTwentyCharacters) {
  auto damaged = HandRecord("ABCDEFGHIJKLMNOPQRST", {"p"});
  // A name length byte of 200 in the file.
  damaged[0] = 200;
  WriteFileBytes(dir.path / "t", damaged);
  backend.PressKey('y');
  ASSERT_EQ(OpenTemplateFile(m, store, dir / "t", OpenFor::kStoring), Outcome::kDone);
  // The damaged name is compared on at most 20 characters, so it matches this 20-character name,
  // and the scripted 'y' replaces it.
  EXPECT_EQ(Store("ABCDEFGHIJKLMNOPQRST", {"q"}), Outcome::kDone);
  const auto after = Bytes("t");
  ASSERT_EQ(after.size(), 433u);
  // The rewritten record carries a proper name length of 20.
  EXPECT_EQ(after[0], 20);
  EXPECT_EQ(after[24], 'q');
}

TEST_F(TemplateFileTest, AFailedWriteLeavesTheFileWholeAndTellsTheUser) {
  const std::string path = MakeFile("t", {"A", "B"});
  const auto before = Bytes("t");
  ASSERT_EQ(OpenTemplateFile(m, store, path, OpenFor::kStoring), Outcome::kDone);
  Outcome written = Outcome::kDone;
  {
    // While it is in scope, FileSizeLimit caps how far the file may grow.
    FileSizeLimit limit(866 + 100);  // room for 100 bytes of the new record
    written = Store("New", {"p"});
  }
  EXPECT_EQ(written, Outcome::kFailed);
  EXPECT_EQ(Bytes("t").size(), 866u);
  // None of the cut-short append remains; the file is exactly its two old records.
  EXPECT_EQ(Bytes("t"), before);
  EXPECT_EQ(RowText(m, 9, 3, 43), "Could not write the Template to the file.");
  EXPECT_TRUE(SpanHas(m, 3, 9, 44, 15));
  // The write failure sounds the same 2000 and 1500 Hz pair with the six-second wait as a failed
  // open.
  EXPECT_EQ(TonePitches(backend), (std::vector<uint16_t>{2000, 1500}));
  EXPECT_EQ(backend.tones[1].start_micros - backend.tones[0].start_micros, 6'050'000u);

  // The file is still usable: a later store of the same name appends.
  CloseTemplateFile(store);
  ASSERT_EQ(OpenTemplateFile(m, store, path, OpenFor::kStoring), Outcome::kDone);
  // No record named New was left behind, so this store appends without asking, and no key is
  // scripted for a question.
  EXPECT_EQ(Store("New", {"p"}), Outcome::kDone);
  EXPECT_EQ(Bytes("t").size(), 1299u);
}

TEST_F(TemplateFileTest, AFailedReplaceLeavesTheOldRecordInPlace) {
  const std::string path = MakeFile("t", {"A", "B", "C"});
  const auto before = Bytes("t");
  backend.PressKey('y');
  ASSERT_EQ(OpenTemplateFile(m, store, path, OpenFor::kStoring), Outcome::kDone);
  Outcome written = Outcome::kDone;
  {
    FileSizeLimit limit(433 + 67);  // only the first 67 bytes of record 1 can be written
    // The cap stops the replace 67 bytes into record 1; the old record B must stay whole.
    written = Store("B", {"a new phrase to replace the old"});
  }
  EXPECT_EQ(written, Outcome::kFailed);
  EXPECT_EQ(Bytes("t").size(), 1299u);
  EXPECT_EQ(Bytes("t"), before);
  EXPECT_EQ(RowText(m, 9, 3, 43), "Could not write the Template to the file.");
}

// --- Lookup and listing --------------------------------------------------------

TEST_F(TemplateFileTest, AFoundRecordFillsTheTemplateAndShowsItsPhrases) {
  WriteFileBytes(dir.path / "t",
                 Concat({HandRecord("A", {"a"}), HandRecord("Three", {"one", "two", "three"})}));
  const CellGrid form = m.text.cells;
  ASSERT_EQ(OpenTemplateFile(m, store, dir / "t"), Outcome::kDone);
  // The scan passes record A and loads "Three", record 1.
  EXPECT_EQ(LoadTemplateRecord(m, store, session, "Three"), Outcome::kDone);

  EXPECT_EQ(session.PhraseCount, 3);
  EXPECT_EQ(session.Phrases[0].text(), "one");
  EXPECT_EQ(session.Phrases[2].text(), "three");
  // All ten slots come whole, the spare bytes too.
  EXPECT_EQ(session.Phrases[0].chars[3], '.');
  // Phrases are shown from column 7, one per row from row 14. Rows 17 to 23, for slots beyond the
  // count, keep the form's cells, compared as 80 two-byte cells of 160 bytes a row.
  EXPECT_EQ(RowText(m, 14, 7, 9), "one");
  EXPECT_EQ(RowText(m, 15, 7, 9), "two");
  EXPECT_EQ(RowText(m, 16, 7, 11), "three");
  for (int row = 17; row <= 23; ++row) {
    EXPECT_TRUE(std::equal(m.text.cells.begin() + (row - 1) * 160, m.text.cells.begin() + row * 160,
                           form.begin() + (row - 1) * 160))
        << row;
  }
  EXPECT_TRUE(SpanHas(m, 4, 11, 25, 15));
  EXPECT_TRUE(SpanHas(m, 4, 12, 47, 15));
  // The position counts records, so 2 is just past record 1, the one found.
  EXPECT_EQ(store.file.Position(), 2);
  EXPECT_TRUE(backend.tones.empty());
}

TEST_F(TemplateFileTest, AMissingRecordIsReportedListedAndTheFormPutBack) {
  const std::string path = MakeFile("t", {"Alpha", "Beta"});
  ASSERT_EQ(OpenTemplateFile(m, store, path), Outcome::kDone);
  // The listing that follows a miss ends on this key.
  backend.PressKey(' ');  // the key of the final "Any key to continue."
  session.PhraseCount = 4;
  // The match is case-sensitive, so "alpha" misses "Alpha".
  EXPECT_EQ(LoadTemplateRecord(m, store, session, "alpha"), Outcome::kFailed);

  EXPECT_EQ(session.PhraseCount, 4);  // untouched
  EXPECT_EQ(RowText(m, 9, 3, 40), "Record does not exist in this file.   ");
  EXPECT_TRUE(SpanHas(m, 3, 9, 44, 15));
  EXPECT_EQ(RowText(m, 2, 4, 29), "Input new Session Template");
  // A miss sounds one 1500 Hz tone before the listing.
  EXPECT_EQ(TonePitches(backend), std::vector<uint16_t>{1500});
  // The miss rewinds the file to record 0.
  EXPECT_EQ(store.file.Position(), 0);
  // The screen is the form with the message, as it was before the listing.
  CellGrid expected = QueryForm;
  // Row 9 starts at 8 * 160 in the grid. Columns 3 to 71 are blanked, the message is written from
  // column 3, and its attribute is 15 up to column 44.
  for (int c = 3; c <= 71; ++c) expected[8 * 160 + (c - 1) * 2] = ' ';
  const std::string text = "Record does not exist in this file.   ";
  for (size_t i = 0; i < text.size(); ++i) expected[8 * 160 + (2 + i) * 2] = text[i];
  for (int c = 3; c <= 44; ++c) expected[8 * 160 + (c - 1) * 2 + 1] = 15;
  EXPECT_EQ(m.text.cells, expected);
}

TEST_F(TemplateFileTest, TheListingWaitsAfterTheNotFoundPause) {
  const std::string path = MakeFile("t", {"Alpha", "Beta"});
  ASSERT_EQ(OpenTemplateFile(m, store, path), Outcome::kDone);
  // With no key scripted, the lookup stops at the listing's final prompt.
  EXPECT_THROW(static_cast<void>(LoadTemplateRecord(m, store, session, "Gamma")), ScriptExhausted);
  // By then the clock shows 50 ms of tone plus the six-second pause, so the listing comes only
  // after the pause.
  EXPECT_EQ(backend.now_micros, 6'050'000u);
  // Each listed name is followed by a space, one name a row from row 1.
  EXPECT_EQ(RowText(m, 1, 1, 6), "Alpha ");
  EXPECT_EQ(RowText(m, 2, 1, 5), "Beta ");
  EXPECT_EQ(RowText(m, 3), std::string(80, ' '));
  EXPECT_EQ(RowText(m, 25, 1, 21), "Any key to continue. ");
}

TEST_F(TemplateFileTest, ASecondLookupAfterAMissScansFromTheFirstRecord) {
  const std::string path = MakeFile("t", {"Alpha", "Beta", "Gamma"});
  ASSERT_EQ(OpenTemplateFile(m, store, path), Outcome::kDone);
  backend.PressKey(' ');
  EXPECT_EQ(LoadTemplateRecord(m, store, session, "Delta"), Outcome::kFailed);
  // The miss rewound the file, so Alpha is found at record 0, carrying the "Alpha!" phrase
  // MakeFile gave it.
  EXPECT_EQ(LoadTemplateRecord(m, store, session, "Alpha"), Outcome::kDone);
  EXPECT_EQ(session.Phrases[0].text(), "Alpha!");
}

TEST_F(TemplateFileTest, AnEmptyFileFindsNothingAndListsNoName) {
  WriteFileBytes(dir.path / "t", {});
  ASSERT_EQ(OpenTemplateFile(m, store, dir / "t"), Outcome::kDone);
  // An empty file finds nothing, and its listing waits at the final prompt.
  EXPECT_THROW(static_cast<void>(LoadTemplateRecord(m, store, session, "A")), ScriptExhausted);
  // No name is listed, so rows 1 to 24 stay blank.
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(RowText(m, row), std::string(80, ' ')) << row;
  EXPECT_EQ(RowText(m, 25, 1, 20), "Any key to continue.");
}

std::vector<std::string> Names(int n) {
  std::vector<std::string> names;
  // The names run from "Name1" up to "Name" followed by n.
  for (int i = 1; i <= n; ++i) names.push_back("Name" + std::to_string(i));
  return names;
}

TEST_F(TemplateFileTest, AListingOf24NamesPausesAfterTheLastThenEndsAlone) {
  const std::string path = MakeFile("t", Names(24));
  ASSERT_EQ(OpenTemplateFile(m, store, path), Outcome::kDone);
  // Twenty-four names fill rows 1 to 24, and the listing then pauses for a key, even though no
  // names are left.
  EXPECT_THROW(ListRecordNames(m, store), ScriptExhausted);
  EXPECT_EQ(RowText(m, 1, 1, 6), "Name1 ");
  EXPECT_EQ(RowText(m, 24, 1, 7), "Name24 ");
  EXPECT_EQ(RowText(m, 25, 1, 23), "Any key to continue :  ");
  // The mid-listing prompt leaves the cursor at column 23, after its colon and spaces.
  EXPECT_EQ(backend.shown_cursor_column, 23);

  // The key ends the pause; the second page is empty, and the final prompt waits with no key left.
  backend.PressKey('k');
  store.file.Seek(0);
  EXPECT_THROW(ListRecordNames(m, store), ScriptExhausted);
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(RowText(m, row), std::string(80, ' ')) << row;
  EXPECT_EQ(RowText(m, 25, 1, 21), "Any key to continue. ");
}

TEST_F(TemplateFileTest, AListingOf25NamesShowsTheLastOnASecondPage) {
  const std::string path = MakeFile("t", Names(25));
  ASSERT_EQ(OpenTemplateFile(m, store, path), Outcome::kDone);
  // The pause after 24 names takes the extended key as one key press, and Name25 begins a second
  // page.
  backend.PressExtended(kScanF1);  // an extended key is one key
  EXPECT_THROW(ListRecordNames(m, store), ScriptExhausted);
  EXPECT_EQ(RowText(m, 1, 1, 7), "Name25 ");
  EXPECT_EQ(RowText(m, 2), std::string(80, ' '));
  EXPECT_EQ(RowText(m, 25, 1, 21), "Any key to continue. ");

  const CellGrid form = QueryForm;
  backend.PressKey('a');
  backend.PressKey('b');
  ShowPage(m, QueryForm);
  store.file.Seek(0);
  // With two keys scripted, the listing goes through both prompts. It puts the Query form back
  // exactly and rewinds the file to record 0.
  ListRecordNames(m, store);
  EXPECT_EQ(m.text.cells, form);
  EXPECT_EQ(store.file.Position(), 0);
}

TEST_F(TemplateFileTest, APartialRecordAtTheEndIsNeitherListedNorFound) {
  auto tail = HandRecord("Tail", {"t"});
  // The tail is cut to 200 bytes: the start of a record, but not a whole one.
  tail.resize(200);
  const std::string path = MakeFile("t", {"A"}, tail);
  ASSERT_EQ(OpenTemplateFile(m, store, path), Outcome::kDone);
  // The scan stops before the partial record, so "Tail" is not found and the listing waits at its
  // prompt.
  EXPECT_THROW(static_cast<void>(LoadTemplateRecord(m, store, session, "Tail")), ScriptExhausted);
  EXPECT_EQ(RowText(m, 1, 1, 2), "A ");
  // Only A is listed, and row 2 stays blank.
  EXPECT_EQ(RowText(m, 2, 1, 4), "    ");
}

TEST_F(TemplateFileTest, DamagedLengthsAreCutWhenLoaded) {
  // The third argument sets the stored phrase count, here 12.
  auto r = HandRecord("Big", {std::string(40, 'p'), "q"}, 12);
  // Byte 23, the first slot's length, is set past the 40-character slot.
  r[23] = 99;  // phrase 1 length
  WriteFileBytes(dir.path / "t", r);
  ASSERT_EQ(OpenTemplateFile(m, store, dir / "t"), Outcome::kDone);
  EXPECT_EQ(LoadTemplateRecord(m, store, session, "Big"), Outcome::kDone);
  // The count is cut to the ten slots and the first length to 40, so the rows show 40 'p's and
  // then "q".
  EXPECT_EQ(session.PhraseCount, 10);
  EXPECT_EQ(session.Phrases[0].length, 40);
  EXPECT_EQ(RowText(m, 14, 7, 47), std::string(40, 'p') + " ");
  EXPECT_EQ(RowText(m, 15, 7, 8), "q ");
}

TEST_F(TemplateFileTest, ARecordWithoutPhrasesIsRefused) {
  for (int count : {0, -3}) {
    WriteFileBytes(dir.path / "t",
                   Concat({HandRecord("Empty", {"x"}, count), HandRecord("Good", {"g"})}));
    ASSERT_EQ(OpenTemplateFile(m, store, dir / "t"), Outcome::kDone);
    session = SessionTemplate{};
    session.PhraseCount = 2;
    // The refused record leaves the session's count at 2 and leaves phrase 0 as reset. Nothing is
    // shown on row 14, and the file is rewound to record 0.
    EXPECT_EQ(LoadTemplateRecord(m, store, session, "Empty"), Outcome::kFailed) << count;
    EXPECT_EQ(session.PhraseCount, 2) << count;
    EXPECT_EQ(session.Phrases[0].length, 0) << count;
    EXPECT_EQ(RowText(m, 9, 3, 45), "Record holds no phrases; it cannot be used.") << count;
    EXPECT_TRUE(SpanHas(m, 3, 9, 46, 15)) << count;
    EXPECT_EQ(store.file.Position(), 0) << count;
    EXPECT_EQ(RowText(m, 14, 7, 7), " ") << count;
    CloseTemplateFile(store);
  }
  // Each refusal sounds one 1500 Hz tone.
  EXPECT_EQ(TonePitches(backend), (std::vector<uint16_t>{1500, 1500}));
}

TEST_F(TemplateFileTest, ControlBytesFromAFileStayOnTheirRow) {
  // A damaged phrase and name with line feeds, carriage returns and
  // backspaces: shown as the characters of their codes, the form stays put.
  const std::string phrase = "a\n\n\r\bb";
  // The name holds line feeds, so the lookup must match it byte for byte.
  WriteFileBytes(dir.path / "t", Concat({HandRecord("N\n\n", {phrase})}));
  const CellGrid form = m.text.cells;
  ASSERT_EQ(OpenTemplateFile(m, store, dir / "t"), Outcome::kDone);
  EXPECT_EQ(LoadTemplateRecord(m, store, session, "N\n\n"), Outcome::kDone);
  // The control bytes land on row 14 as the characters of their codes, and the other rows checked
  // keep the form's cells.
  EXPECT_EQ(RowText(m, 14, 7, 12), phrase);
  for (int row : {1, 2, 3, 5, 13, 15, 25}) {
    EXPECT_TRUE(std::equal(m.text.cells.begin() + (row - 1) * 160, m.text.cells.begin() + row * 160,
                           form.begin() + (row - 1) * 160))
        << row;
  }

  // The listing writes one name a line.
  store.file.Seek(0);
  // The name with line feeds takes a single row of the listing, and row 2 stays blank.
  EXPECT_THROW(ListRecordNames(m, store), ScriptExhausted);
  EXPECT_EQ(RowText(m, 1, 1, 3), "N\n\n");
  EXPECT_EQ(RowText(m, 2), std::string(80, ' '));
}

}  // namespace
}  // namespace kalmir
