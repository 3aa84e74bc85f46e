/*
 * Serves whole template files to a place that holds them for a person, using the record reader,
 * the text reader and writer, and the import planner. Export and the add check first read the
 * records, then refuse a file that is a template text, and tell any failure in one line that uses
 * the given label. ImportIntoRecords plans and builds the new file as ImportTemplateText does,
 * with PlanImport, RefusedImport and FileWithWrites, but leaves the writing to its caller.
 * ReportImport turns any outcome into one summary line, plus one detail line per error of a
 * refused text.
 */
#include "templates_text/template_transfer.h"

#include "templates_text/stored_records.h"
#include "templates_text/template_text.h"

namespace kalmir {

namespace {

// Only exactly one takes the singular: Plural(1, "error", "errors") gives "1 error", and Plural(0,
// ...) gives "0 errors".
std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Picks the largest unit that divides exactly: 64 * 1024 * 1024 gives "64 MiB", 2048 gives "2
// KiB", and 1536 gives "1536 bytes".
std::string ByteLimit(size_t bytes) {
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

FileExport ExportTemplateFile(const std::string& path, std::string_view label) {
  FileExport out;
  StoredRecords stored;
  if (const int result = ReadStoredRecords(path, stored); result != kFileOk) {
    out.failure = "cannot open " + std::string(label) + ": " + FileResultText(result);
    return out;
  }
  // Reached only once the records were read, so a file that cannot be opened is told as that, not
  // as a text.
  if (IsTemplateTextFile(path)) {
    out.failure =
        std::string(label) + " is a template text, as export writes it, not a template file";
    return out;
  }
  out.read = true;
  std::vector<TextTemplate> templates;
  // Each record is judged alone: one that ExportRefusal gives a reason for is left out with a
  // note, and the others are still exported, so the text may hold fewer templates than the file
  // has records.
  for (size_t k = 0; k < stored.records.size(); ++k) {
    TextTemplate t = TemplateOfRecord(stored.records[k]);
    const std::string why = ExportRefusal(stored, static_cast<int>(k));
    if (!why.empty()) {
      out.notes.push_back("record " + std::to_string(k + 1) + " " + QuotedText(t.name) +
                          " left out: " + why);
      continue;
    }
    templates.push_back(std::move(t));
  }
  out.text = WriteTemplateText(templates);
  // Noted after every record note, so the notes keep file order.
  if (!stored.partial.empty()) {
    out.notes.push_back("the last " + std::to_string(stored.partial.size()) + " bytes of " +
                        std::string(label) + " are a partial record, not a record; not exported");
  }
  return out;
}

std::string TemplateFileRefusal(const std::string& path, std::string_view label) {
  const std::string name(label);
  StoredRecords stored;
  if (const int result = ReadStoredRecords(path, stored); result != kFileOk) {
    return "cannot open " + name + ": " + FileResultText(result);
  }
  // Checked first: a text's bytes would also be told as a damaged record.
  if (IsTemplateTextFile(path)) {
    return name + " is a template text, as export writes it, not a template file; add it as a text";
  }
  // An empty file, or one shorter than kRecordSize, has no whole record and is refused before any
  // finding is looked for.
  if (stored.records.empty()) {
    return name + " is not a template file: it holds no whole record of " +
           std::to_string(kRecordSize) + " bytes";
  }
  const std::vector<RecordFinding> findings = FindRecordFindings(stored);
  if (findings.empty()) return "";
  const RecordFinding& first = findings.front();
  std::string line = name + " is not a template file: ";
  // Records count from 1 here, hence the index record - 1; a finding with record 0 is told without
  // a record's name.
  if (first.record > 0) {
    line += "record " + std::to_string(first.record) + " " +
            QuotedText(stored.records[static_cast<size_t>(first.record - 1)].Name.text()) + ": ";
  }
  line += first.message;
  // Only the first finding is told in full; three findings end in "(and 2 more findings)".
  if (findings.size() > 1) {
    line += " (and " + Plural(findings.size() - 1, "more finding", "more findings") + ")";
  }
  return line;
}

std::vector<std::string> NamesAlreadyStored(const std::string& path, std::string_view text) {
  std::vector<std::string> names;
  const TemplateText read = ReadTemplateText(text);
  StoredRecords stored;
  // A text with errors, or a file that cannot be read, a missing one included, gives an empty
  // list, so empty does not mean that no name clashes.
  if (!read.errors.empty() || ReadStoredRecords(path, stored) != kFileOk) return names;
  // Planned as an import without replacing: each name the file holds is one
  // of its errors, at that template's line.
  for (const TextTemplate& t : read.templates) {
    if (FindRecord(stored, t.name) >= 0) names.push_back(QuotedText(t.name));
  }
  return names;
}

ImportOutcome ImportIntoRecords(const StoredRecords& stored, std::string_view text, bool replace,
                                std::string_view file_label, std::vector<uint8_t>& file) {
  const TemplateText read = ReadTemplateText(text);
  const ImportPlan plan = PlanImport(stored, read, replace, file_label);
  // Returns before `file` is assigned, so a refused text leaves the caller's bytes untouched.
  if (!plan.errors.empty()) return RefusedImport(plan, read);
  ImportOutcome outcome;
  file = FileWithWrites(stored, plan.writes);
  outcome.added = plan.added;
  outcome.replaced = plan.replaced;
  return outcome;
}

std::string TextSizeRefusal(size_t size, std::string_view label) {
  // The bound is inclusive: a text of exactly kMaxTemplateTextBytes bytes is accepted.
  if (size <= kMaxTemplateTextBytes) return "";
  return std::string(label) + " is larger than " + ByteLimit(kMaxTemplateTextBytes) +
         ", the most a template text may be; nothing imported";
}

ImportReport ReportImport(const ImportOutcome& outcome, std::string_view file_label,
                          std::string_view text_label) {
  ImportReport report;
  const std::string file(file_label);
  switch (outcome.status) {
    case ImportStatus::kDone:
      report.done = true;
      // The "created " prefix appears only when the file was made, e.g. "created t.bin: 1 template
      // added, 0 replaced".
      report.summary = (outcome.created ? "created " : "") + file + ": " +
                       Plural(static_cast<size_t>(outcome.added), "template", "templates") +
                       " added, " + std::to_string(outcome.replaced) + " replaced";
      break;
    case ImportStatus::kRefused:
      for (const TextError& e : outcome.errors) {
        report.details.push_back(std::string(text_label) + ":" + std::to_string(e.line) + ": " +
                                 e.message);
      }
      report.summary =
          "nothing imported into " + file + ": " + Plural(outcome.errors.size(), "error", "errors");
      // The errors past the kMaxTextErrors bound, from names the file already held, are counted
      // but not listed: "20 errors told, 3 more not".
      if (outcome.untold_errors > 0) {
        report.summary += " told, " + std::to_string(outcome.untold_errors) + " more not";
      }
      // Set only when the reader stopped at its error bound; these are the lines after the one
      // where it stopped.
      if (outcome.unread_lines > 0) {
        report.summary +=
            "; reading stopped at " + std::to_string(kMaxTextErrors) + " errors, " +
            Plural(static_cast<size_t>(outcome.unread_lines), "more line", "more lines") +
            " not read";
      }
      break;
    case ImportStatus::kCannotOpen:
      report.summary =
          "cannot open " + file + " for writing: " + FileResultText(outcome.file_result);
      break;
    case ImportStatus::kInUse:
      report.summary = file +
                       " is in use by another program (a session storing a template, or another "
                       "import); nothing imported";
      break;
    case ImportStatus::kWriteFailed:
      report.summary = "could not write to " + file +
                       " (is the disk full?); it is left as it was, nothing imported";
      break;
  }
  return report;
}

}  // namespace kalmir
