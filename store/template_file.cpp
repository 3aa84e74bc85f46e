#include "store/template_file.h"

#include "console/form_fields.h"
#include "console/pages.h"
#include "console/prompt_key.h"
#include "platform/code_page_437.h"
#include "platform/runtime/console.h"
#include "platform/runtime/speaker.h"
#include "store/record_writes.h"

namespace kalmir {
namespace {

constexpr int kNamesPerPage = 24;
// Between two looks at a lock held by another writer.
constexpr uint16_t kLockRetryMs = 250;

// The one report of a file that cannot be opened or created, whatever the cause.
void ReportFileFailure(Machine& m) {
  ShowMessage(m, "File or Path not found.", 40);
  Beep(m, 2000);
  Delay(m, 6000);
  Beep(m, 1500);
}

// Writes a name or a phrase from a file at the cursor. A damaged file may hold
// any byte: the four that the console acts on (bell, backspace, line feed,
// carriage return) are put on the screen as the characters of their codes,
// so what a record holds can never move the cursor off its row or scroll the
// form away.
void WriteStored(Machine& m, std::string_view text) {
  for (char ch : text) {
    const auto byte = static_cast<uint8_t>(ch);
    if (byte != 7 && byte != 8 && byte != 10 && byte != 13) {
      Write(m, std::string_view(&ch, 1));
      continue;
    }
    const int column = WhereX(m);
    const int row = WhereY(m);
    CellGrid& cells = VideoBuffer(m);
    const size_t at = static_cast<size_t>((row - 1) * kTextColumns + (column - 1)) * 2;
    cells[at] = byte;
    cells[at + 1] = m.text.attribute;
    // Names and phrases end well before column 80, so the cursor never wraps.
    GotoXY(m, column + 1, row);
  }
}

// The name the file system knows a typed file name by. The console types code
// page 437; file names on this system are UTF-8, so that "Übung.kal" typed on
// the form is the file a file manager shows under that name.
std::string FileSystemName(const std::string& typed) {
  return Cp437ToUtf8(typed);
}

// Reads the record at the current position into the record buffer. Returns
// false when no whole record could be read; the buffer is then unchanged.
bool ReadRecord(TemplateStore& store) {
  RecordBytes bytes;
  store.file.Read(bytes);
  if (store.file.Result() != kFileOk) return false;
  store.buffer = DecodeTemplateRecord(bytes);
  return true;
}

// Whether a scan may read another record: a whole record is left after the
// current position. Bytes of a partial record at the end do not count.
bool RecordLeft(TemplateStore& store) {
  const bool left = !store.file.Eof();
  store.file.Result();  // a failed size query ends the scan like the end of the file
  return left;
}

// Locks the file named `path` against other writers, waiting for one that
// holds it up to kStoreLockWaitMs on the session's clock. False when the file
// is missing, cannot be opened, or is still locked.
bool LockForStore(Machine& m, TemplateStore& store, const std::string& path) {
  for (int waited = 0;; waited += kLockRetryMs) {
    const LockResult r = store.lock.TryLock(path);
    if (r == LockResult::kLocked) return true;
    if (r != LockResult::kBusy || waited >= kStoreLockWaitMs) return false;
    Delay(m, kLockRetryMs);
  }
}

}  // namespace

Outcome OpenTemplateFile(Machine& m, TemplateStore& store, const std::string& file_name,
                         OpenFor purpose) {
  const std::string path = FileSystemName(file_name);
  store.lock.Unlock();
  // Locked before it is opened: the name then leads to the file that stays
  // under it until the close, as no writer renames a file it has not locked.
  // A file only read (a template recalled, a listing) is opened for
  // reading only: a file the user may read but not write (another user's,
  // one on a read-only disk) is still found.
  if (purpose == OpenFor::kReading) {
    store.file.OpenReadOnly(path);
    if (store.file.Result() == kFileOk) return Outcome::kDone;
  } else if (LockForStore(m, store, path)) {
    store.file.OpenExisting(path);
    if (store.file.Result() == kFileOk) return Outcome::kDone;
  }
  store.lock.Unlock();
  ReportFileFailure(m);
  return Outcome::kFailed;
}

Outcome CreateTemplateFile(Machine& m, TemplateStore& store, const std::string& file_name) {
  ClearMessageLine(m);
  // Only a file that does not exist yet is created: a file that exists but
  // could not be opened (no access, a directory, no free handle) must never
  // be cut to nothing because of that.
  const std::string path = FileSystemName(file_name);
  store.lock.Unlock();
  store.file.CreateNew(path);
  if (store.file.Result() == kFileOk) {
    if (LockForStore(m, store, path)) {
      // Another writer may have put a whole new file under the name between
      // the creation and the lock: the one locked is the one to use.
      store.file.OpenExisting(path);
      if (store.file.Result() == kFileOk) return Outcome::kDone;
    }
    store.file.Close();
    store.lock.Unlock();
  }
  ReportFileFailure(m);
  return Outcome::kFailed;
}

void ReplaceCheck(Machine& m, TemplateStore& store, std::string& name) {
  while (RecordLeft(store)) {
    if (!ReadRecord(store)) break;
    if (!store.buffer.Name.Equals(name)) continue;

    ShowMessage(m, "Record already exists. Replace?       ", 33);
    Beep(m, 500);
    const uint8_t answer = ReadPromptKey(m, 35, 9, "NYny");
    ClearMessageLine(m);
    if (answer == 'Y' || answer == 'y') {
      store.file.Seek(store.file.Position() - 1);
      store.file.Result();
      return;
    }
    RecordNameField(m, name);
    store.file.Seek(0);
    store.file.Result();
  }
  // No record has the name: the new one goes after the last whole record,
  // over any partial record at the end.
  store.file.Seek(store.file.RecordCount());
  store.file.Result();
}

Outcome WriteTemplateRecord(Machine& m, TemplateStore& store) {
  RecordWrite write{store.file.Position(), {}};
  EncodeTemplateRecord(store.buffer, write.bytes);
  if (WriteRecords(store.file, std::span(&write, 1)) == Outcome::kDone) return Outcome::kDone;

  // The file is as it was; the next write goes where this one should have.
  store.file.Seek(write.index);
  store.file.Result();
  ShowMessage(m, "Could not write the Template to the file.", 44);
  Beep(m, 2000);
  Delay(m, 6000);
  Beep(m, 1500);
  return Outcome::kFailed;
}

Outcome LoadTemplateRecord(Machine& m, TemplateStore& store, SessionTemplate& session,
                           const std::string& name) {
  bool found = false;
  while (!found && RecordLeft(store)) {
    if (!ReadRecord(store)) break;
    found = store.buffer.Name.Equals(name);
  }

  if (!found) {
    ShowMessage(m, "Record does not exist in this file.   ", 44);
    Beep(m, 1500);
    Delay(m, 6000);
    ListRecordNames(m, store);
    return Outcome::kFailed;
  }

  if (store.buffer.PhraseCount < 1) {
    // A damaged record: it has the name but no phrase to show. The session
    // template is left as it was, and the next lookup starts from record 0.
    ShowMessage(m, "Record holds no phrases; it cannot be used.", 46);
    Beep(m, 1500);
    Delay(m, 6000);
    store.file.Seek(0);
    store.file.Result();
    return Outcome::kFailed;
  }

  session.Phrases = store.buffer.Phrases;
  session.PhraseCount = store.buffer.PhraseCount;  // at most 10 once decoded
  for (int i = 1; i <= session.PhraseCount; ++i) {
    HighlightSpan(m, 4, 11, 25, true);
    HighlightSpan(m, 4, 12, 47, true);
    GotoXY(m, 7, 13 + i);
    WriteStored(m, session.Phrases[i - 1].text());
  }
  return Outcome::kDone;
}

void ListRecordNames(Machine& m, TemplateStore& store) {
  const CellGrid saved = VideoBuffer(m);
  ClearScreen(m);

  store.file.Seek(0);
  store.file.Result();
  int listed = 0;
  while (RecordLeft(store)) {
    if (!ReadRecord(store)) break;
    WriteStored(m, store.buffer.Name.text());
    WriteLine(m);
    ++listed;
    if (listed % kNamesPerPage == 0) {
      GotoXY(m, 1, 25);
      Write(m, "Any key to continue : ");
      if (ReadKey(m) == 0) ReadKey(m);  // an extended key is one key too
      ClearScreen(m);
    }
  }

  store.file.Seek(0);
  store.file.Result();
  GotoXY(m, 1, 25);
  Write(m, "Any key to continue.");
  if (ReadKey(m) == 0) ReadKey(m);
  ShowPage(m, saved);
}

void CloseTemplateFile(TemplateStore& store) {
  store.file.Close();
  store.file.Result();
  store.lock.Unlock();
}

}  // namespace kalmir
