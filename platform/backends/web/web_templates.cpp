// What the page's Templates panel (web/page.js) asks of the program: the
// text form of a stored template file, a `.kal` file checked before it is
// added, and a text imported all or nothing, each as `kalmir templates`
// does it. The page puts an upload's bytes in a file outside the template
// folder and names it here; it holds the folder's Web Lock around every
// change and writes the change through to IndexedDB afterwards.
//
// Each function returns lines for the page: the first is "ok" or "no", the
// rest what to tell the person. The returned text lives until the next call.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "templates_text/stored_records.h"
#include "templates_text/template_transfer.h"

namespace {

std::string reply;

const char* Reply(bool ok, const std::vector<std::string>& lines) {
  reply = ok ? "ok" : "no";
  for (const std::string& line : lines) reply += "\n" + line;
  return reply.c_str();
}

// C's stdio rather than streams, which would triple the size of the
// program the page loads.
enum class Read { kRead, kMissing, kTooLarge };

// Reads the whole file at `path` into `bytes`, unless it holds more than `limit` bytes.
Read ReadWhole(const char* path, size_t limit, std::string& bytes) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return Read::kMissing;
  bytes.clear();
  char block[65536];
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0 && bytes.size() <= limit) {
    bytes.append(block, got);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return Read::kMissing;
  return bytes.size() > limit ? Read::kTooLarge : Read::kRead;
}

bool Exists(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

}  // namespace

extern "C" {

// Writes the text form of the template file at `path` (called `label`) to
// `text_path`. The lines after "ok" tell what was left out.
EMSCRIPTEN_KEEPALIVE const char* kalmir_web_export_text(const char* path, const char* label,
                                                        const char* text_path) {
  const kalmir::FileExport out = kalmir::ExportTemplateFile(path, label);
  if (!out.read) return Reply(false, {out.failure});
  std::FILE* file = std::fopen(text_path, "wb");
  bool written =
      file != nullptr && std::fwrite(out.text.data(), 1, out.text.size(), file) == out.text.size();
  if (file != nullptr) written = std::fclose(file) == 0 && written;
  if (!written) return Reply(false, {"the text of " + std::string(label) + " could not be made"});
  return Reply(true, out.notes);
}

// Whether the file at `path`, uploaded as `label`, may be added as a template
// file: "ok", or "no" and why not in one line.
EMSCRIPTEN_KEEPALIVE const char* kalmir_web_check_upload(const char* path, const char* label) {
  const std::string refusal = kalmir::TemplateFileRefusal(path, label);
  if (refusal.empty()) return Reply(true, {});
  return Reply(false, {refusal});
}

// The names of the templates of the text at `text_path` that the template
// file at `path` already holds, one a line after "ok" ("no" when the text
// cannot be read).
EMSCRIPTEN_KEEPALIVE const char* kalmir_web_names_stored(const char* path, const char* text_path) {
  std::string text;
  if (ReadWhole(text_path, kalmir::kMaxTemplateTextBytes, text) != Read::kRead) {
    return Reply(false, {});
  }
  return Reply(true, kalmir::NamesAlreadyStored(path, text));
}

// Imports the text at `text_path` (called `text_label`) into the template
// file at `path` (called `label`), replacing the records of its names when
// `replace`. After "ok" or "no" comes the one-line summary, then each error
// of a refused text with its line.
EMSCRIPTEN_KEEPALIVE const char* kalmir_web_import_text(const char* path, const char* label,
                                                        const char* text_path,
                                                        const char* text_label, int replace) {
  std::string text;
  switch (ReadWhole(text_path, kalmir::kMaxTemplateTextBytes, text)) {
    case Read::kRead:
      break;
    case Read::kMissing:
      return Reply(false, {"cannot read " + std::string(text_label)});
    case Read::kTooLarge:
      return Reply(false, {kalmir::TextSizeRefusal(text.size(), text_label)});
  }
  if (kalmir::IsTemplateTextFile(path)) {
    return Reply(false, {std::string(label) +
                         " is a template text, as export writes it, not a template file; "
                         "nothing imported"});
  }

  // Planned here, then written beside the file and renamed over it, as
  // `kalmir templates import` does but for two steps the browser's file
  // system cannot take: a new file cannot be made to appear whole through a
  // hard link (it has none), and a sync to disk would set off a write of the
  // whole folder to IndexedDB in the middle of this call. The page's Web Lock
  // keeps other writers out; its write-through puts the file in IndexedDB in
  // one transaction.
  kalmir::ImportOutcome outcome;
  kalmir::StoredRecords stored;
  const bool create = !Exists(path);
  if (const int result = create ? kalmir::kFileOk : kalmir::ReadStoredRecords(path, stored);
      result != kalmir::kFileOk) {
    outcome.status = kalmir::ImportStatus::kCannotOpen;
    outcome.file_result = result;
  } else {
    std::vector<uint8_t> file;
    outcome = kalmir::ImportIntoRecords(stored, text, replace != 0, label, file);
    if (outcome.status == kalmir::ImportStatus::kDone) {
      const std::string temp = std::string(path) + ".kalmir-import";
      std::FILE* out = std::fopen(temp.c_str(), "wb");
      bool written = out != nullptr && std::fwrite(file.data(), 1, file.size(), out) == file.size();
      if (out != nullptr) written = std::fclose(out) == 0 && written;
      written = written && std::rename(temp.c_str(), path) == 0;
      if (!written) {
        std::remove(temp.c_str());
        outcome.status = kalmir::ImportStatus::kWriteFailed;
        outcome.file_result = kalmir::kWriteFault;
      }
      outcome.created = create;
    }
  }
  const kalmir::ImportReport report = kalmir::ReportImport(outcome, label, text_label);
  std::vector<std::string> lines = {report.summary};
  lines.insert(lines.end(), report.details.begin(), report.details.end());
  return Reply(report.done, lines);
}

}  // extern "C"
