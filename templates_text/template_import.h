// Adding the templates of a text to a template file, all or nothing: a text
// with any error, or a name the file already holds (unless it is to be
// replaced), changes nothing at all; and the file is replaced whole, so that
// a kill at any moment leaves the old file or the complete new one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/record_writes.h"
#include "templates_text/stored_records.h"
#include "templates_text/template_text.h"

namespace kalmir {

enum class ImportStatus {
  kDone,         // written and flushed
  kRefused,      // errors in the text or names in the file: nothing written
  kCannotOpen,   // the file could not be opened or created: nothing written
  kInUse,        // another writer held the file all the while: nothing written
  kWriteFailed,  // the new file could not be written (a full disk): the old one stays
};

struct ImportOutcome {
  ImportStatus status = ImportStatus::kDone;
  std::vector<TextError> errors;  // with kRefused, at most kMaxTextErrors
  int untold_errors = 0;          // with kRefused: names in the file past that bound
  int unread_lines = 0;           // with kRefused: lines the reader stopped short of
  int file_result = 0;            // with kCannotOpen and kWriteFailed: the result code
  bool created = false;           // the file did not exist and was made
  int added = 0;
  int replaced = 0;
};

// How long an import waits for another writer (a session storing a
// template, another import) to finish with the file.
inline constexpr int kImportLockWaitMs = 3000;

// What an import would write.
struct ImportPlan {
  std::vector<RecordWrite> writes;  // replacements in place, then appends in text order
  // In line order, at most kMaxTextErrors; nothing is written if any.
  std::vector<TextError> errors;
  int untold_errors = 0;  // names already in the file, past the bound
  int added = 0;
  int replaced = 0;
};

// Plans adding `text`'s templates to a file holding `stored`, called
// `file_label` in messages. A name the file holds is an error at its
// template's line unless `replace`; then the first record of that name is
// rewritten in place. New records go after the last whole record.
ImportPlan PlanImport(const StoredRecords& stored, const TemplateText& text, bool replace,
                      std::string_view file_label);

// The outcome of an import refused by `plan`'s errors, for `read`.
ImportOutcome RefusedImport(const ImportPlan& plan, const TemplateText& read);

// The bytes of the file `stored` was read from, with `writes` made: records
// overwritten in place, new ones after the last whole record (over a partial
// record at the end).
std::vector<uint8_t> FileWithWrites(const StoredRecords& stored,
                                    const std::vector<RecordWrite>& writes);

// Reads `text` and adds its templates to the template file at `path`, which
// is created when it does not exist. The file is locked against other
// writers from the reading of its records to the rename of the new file;
// another writer is waited for up to `lock_wait_ms`.
ImportOutcome ImportTemplateText(const std::string& path, std::string_view text, bool replace,
                                 int lock_wait_ms = kImportLockWaitMs);

}  // namespace kalmir
