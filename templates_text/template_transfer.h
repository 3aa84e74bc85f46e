// Whole template files in and out of a place that holds them for a person
// (the page's Templates panel): a file's text for a download, a file given
// back checked before it is added, and an import told in the words the
// command line uses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "templates_text/template_import.h"

namespace kalmir {

// The text form of every record of a template file, as
// `kalmir templates export FILE` writes it.
struct FileExport {
  bool read = false;  // false: the file could not be read as records; `failure` says why
  std::string failure;
  std::string text;
  // What export leaves out (a record it cannot write, a partial record at
  // the end), one line each, in file order.
  std::vector<std::string> notes;
};

// Exports the file at `path`, named `label` in the lines it tells.
FileExport ExportTemplateFile(const std::string& path, std::string_view label);

// Why the file at `path` cannot be added as a template file, in one line
// naming it `label`; empty when it can. It must hold one record at least and
// whole records only, none of which a session would refuse or mend, and it
// must not be a template text.
std::string TemplateFileRefusal(const std::string& path, std::string_view label);

// The names (quoted, as the command line shows them) of the templates of
// `text` that the template file at `path` already holds, so that a person
// can be asked before they are replaced. Empty when the text has errors (an
// import refuses it whatever the answer) or the file does not exist.
std::vector<std::string> NamesAlreadyStored(const std::string& path, std::string_view text);

// Why a text of `size` bytes is not imported at all, in one line naming it
// `label`; empty when it is not too large.
std::string TextSizeRefusal(size_t size, std::string_view label);

// An import whose writing is left to the caller, for a place with a file
// system of its own rules (the browser's, which has no hard links and
// where one writer is let in at a time by other means): `text` read and
// planned against `stored`, the records of the file called `file_label`
// (none for a new file). With kDone, `file` is set to the bytes of the whole
// new file; otherwise it is left alone and nothing is to be written.
ImportOutcome ImportIntoRecords(const StoredRecords& stored, std::string_view text, bool replace,
                                std::string_view file_label, std::vector<uint8_t>& file);

// An import's outcome in words.
struct ImportReport {
  bool done = false;
  // Each error of a refused text with its place ("notes.txt:3: ..."), in
  // line order; the command line writes them before the summary.
  std::vector<std::string> details;
  std::string summary;  // one line: what was written, or why nothing was
};

// Tells `outcome` of importing the text called `text_label` into the file
// called `file_label`.
ImportReport ReportImport(const ImportOutcome& outcome, std::string_view file_label,
                          std::string_view text_label);

}  // namespace kalmir
