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
