// The operations of the Query stage on a template file (layout in
// store/template_record.h): open or create, the replace check, the write, the
// lookup by name with its listing of names, and close. Failures the user can
// act on are told on the MessageLine of the QueryForm.
//
// Files are read defensively: a partial record at the end is not a record and
// a new record is appended at the last whole-record boundary; lengths and
// counts are trusted only up to their capacities. An existing file is never
// cut or replaced: a name is stored by appending a record or by overwriting
// the record of that name in place.
//
// A file opened to store a template is locked against other writers (another
// session, `kalmir templates import`) from the open to the close, so the
// replace check and the write see one file that nobody else changes.
#pragma once

#include <string>

#include "platform/host/file_lock.h"
#include "platform/host/record_file.h"
#include "platform/outcome.h"
#include "platform/runtime/machine.h"
#include "store/template_record.h"
#include "types/session_template.h"

namespace kalmir {

// The store's state, one for the whole program: the template file, open only
// inside the Query dialogue, and the record buffer, which every read fills and
// the dialogue fills before a write. Both keep their contents after a close.
struct TemplateStore {
  RecordFile file{kRecordSize};
  TemplateRecord buffer;
  FileLock lock;  // held while a file opened to store into is open
};

// Why a file is opened: to look records up, or to store one (locked).
enum class OpenFor { kReading, kStoring };

// How long a store waits for another writer to finish with the file before
// it gives up with the failure of an open.
inline constexpr uint16_t kStoreLockWaitMs = 3000;

// File names are given as typed on the form, in code page 437, and reach the
// file system as UTF-8. Record names and phrases stay code page 437 bytes in
// the file.

// Opens an existing file at record 0: for reading only to look records up
// (a file the user may read but not write is found), for reading and
// writing to store, which first waits for the file's lock, up to
// kStoreLockWaitMs. kFailed (a file
// still locked by another writer included) comes after "File or Path not
// found." on the MessageLine, its two tones and a 6-second wait.
Outcome OpenTemplateFile(Machine& m, TemplateStore& store, const std::string& file_name,
                         OpenFor purpose = OpenFor::kReading);

// Clears the MessageLine, then creates a new, empty file, opens it at record
// 0 and locks it to store into, as OpenTemplateFile does. A file of that name
// that already exists is never touched: the creation fails. kFailed is
// reported as for the open.
Outcome CreateTemplateFile(Machine& m, TemplateStore& store, const std::string& file_name);

// Scans the open file from record 0 for `name`. When a record has it, asks
// "Record already exists. Replace?": Y leaves the file at that record, N asks
// for another name (into `name`) and scans again from the first record. With
// no match the file is left at its end, after its last whole record.
void ReplaceCheck(Machine& m, TemplateStore& store, std::string& name);

// Writes the record buffer at the current position and forces it to disk.
// kFailed comes after telling the user on the MessageLine; the file is then
// left as it was before the write, byte for byte.
Outcome WriteTemplateRecord(Machine& m, TemplateStore& store);

// Scans from the current position for `name`. When found, and the record
// holds at least one phrase, its ten slots and count go into `session` and
// its phrases are shown on rows 14 onward: kDone. Otherwise kFailed, with the
// file back at record 0: a missing name is reported and the file's names are
// listed, a record without phrases is reported as unusable.
Outcome LoadTemplateRecord(Machine& m, TemplateStore& store, SessionTemplate& session,
                           const std::string& name);

// Lists the names of every record, 24 a page, on a cleared screen, then puts
// the screen back as it was. Leaves the file at record 0.
void ListRecordNames(Machine& m, TemplateStore& store);

// Closes the file and lets its lock go.
void CloseTemplateFile(TemplateStore& store);

}  // namespace kalmir
