// Adding the templates of a text to a template file, all or nothing: a text
// with any error, or a name the file already holds (unless it is to be
// replaced), changes nothing at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/record_writes.h"
#include "templates_text/stored_records.h"
#include "templates_text/template_text.h"

namespace kalmir {

// What an import would write.
struct ImportPlan {
  std::vector<RecordWrite> writes;  // replacements in place, then appends in text order
  std::vector<TextError> errors;    // every one, in line order; nothing is written if any
  int added = 0;
  int replaced = 0;
};

// Plans adding `text`'s templates to a file holding `stored`, called
// `file_label` in messages. A name the file holds is an error at its
// template's line unless `replace`; then the first record of that name is
// rewritten in place, its spare bytes kept. New records go after the last
// whole record.
ImportPlan PlanImport(const StoredRecords& stored, const TemplateText& text, bool replace,
                      std::string_view file_label);

// The record bytes for a template: `base`'s bytes, with the name, count and
// phrases set and every byte past them kept as `base` holds it.
RecordBytes RecordForTemplate(TemplateRecord base, const TextTemplate& t);

enum class ImportStatus {
  kDone,         // written and flushed
  kRefused,      // errors in the text or names in the file: nothing written
  kCannotOpen,   // the file could not be opened or created: nothing written
  kWriteFailed,  // a write failed; the file was put back as it was
};

struct ImportOutcome {
  ImportStatus status = ImportStatus::kDone;
  std::vector<TextError> errors;  // with kRefused
  int file_result = 0;            // with kCannotOpen: the file's result code
  bool created = false;           // the file did not exist and was made
  int added = 0;
  int replaced = 0;
};

// Reads `text` and adds its templates to the template file at `path`, which
// is created when it does not exist (and removed again if the write fails).
ImportOutcome ImportTemplateText(const std::string& path, std::string_view text, bool replace);

}  // namespace kalmir
