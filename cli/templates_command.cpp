/*
 * Implements kalmir templates and its five subcommands over a template file of stored records.
 * AddTemplatesCommand binds every subcommand to one TemplatesCommand, and RunTemplatesCommand runs
 * whichever one parsed. List, show, export and check first go through ReadFile, which refuses a
 * file that cannot be opened (kExitCannot) and a template text given in place of records
 * (kExitBadData). Import checks only that its target is not a template text, then reads the text
 * and hands the whole write to ImportTemplateText. Listings go to out, messages to err, and each
 * path returns a code from the footer's exit status table.
 */
#include "cli/templates_command.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <istream>
#include <ostream>
#include <set>

#include "cli/command_line.h"
#include "cli/text_input.h"
#include "driver/exit_codes.h"
#include "templates_text/stored_records.h"
#include "templates_text/template_import.h"
#include "templates_text/template_text.h"
#include "templates_text/template_transfer.h"

namespace kalmir {

namespace {

constexpr int kExitOk = kExitDone;
constexpr int kExitCannot = kExitUsage;  // as a wrong command line: nothing could be done

constexpr const char* kFooter =
    "Exit status:\n"
    "  0  done\n"
    "  1  the data: findings or errors in it (nothing is imported then)\n"
    "  2  wrong arguments, or a file that cannot be opened or read\n"
    "  3  the machine: a full disk, a file in use by another writer, an output\n"
    "     that could not be written; nothing is changed";

// Plural(1, "phrase", "phrases") gives "1 phrase"; Plural(0, ...) gives "0 phrases".
std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Whether `path` holds a template text, as export writes it, rather than
// records; if so, tells the person, with `what_to_do`.
bool IsTemplateText(const std::string& path, const std::string& what_to_do, std::ostream& err) {
  if (!IsTemplateTextFile(path)) return false;
  err << "kalmir: " << path << " is a template text, as export writes it, not a template file; "
      << what_to_do << '\n';
  return true;
}

// Reads the template file for looking at it; tells a failure in one line and
// gives the exit code for it, nothing when the records were read.
std::optional<int> ReadFile(const std::string& path, StoredRecords& stored, std::ostream& err) {
  // The open failure is told first, so a missing or unreadable file gets its file error rather
  // than the template-text advice.
  const int result = ReadStoredRecords(path, stored);
  if (result != kFileOk) {
    err << "kalmir: cannot open " << path << ": " << FileResultText(result) << '\n';
    return kExitCannot;
  }
  if (IsTemplateText(
          path, "make a template file of it with: kalmir templates import NEW.kal " + path, err)) {
    return kExitBadData;
  }
  return std::nullopt;
}

int List(const TemplatesCommand& c, std::ostream& out, std::ostream& err) {
  StoredRecords stored;
  if (const auto failed = ReadFile(c.file, stored, err)) return *failed;
  // Each record's marks, gathered in one pass over the findings.
  std::vector<std::string> marks(stored.records.size());
  // f.record counts from 1. A finding numbered below 1 belongs to no single record and puts a mark
  // on no line.
  for (const RecordFinding& f : FindRecordFindings(stored)) {
    if (f.record < 1) continue;
    std::string& m = marks[static_cast<size_t>(f.record - 1)];
    // Several findings on one record join with "; ", for example "a; b".
    m += (m.empty() ? "" : "; ") + f.mark;
  }
  for (size_t k = 0; k < stored.records.size(); ++k) {
    const TemplateRecord& r = stored.records[k];
    std::string number = std::to_string(k + 1);
    std::string name = QuotedText(r.Name.text());
    // One code page 437 byte is one character on the screen.
    const size_t width = r.Name.text().size() + 2;
    // A negative stored PhraseCount is listed as 0 phrases rather than wrapping to a huge size_t.
    const auto phrases = static_cast<size_t>(std::max<int>(r.PhraseCount, 0));
    // The number is right-aligned in four columns: record 7 gets three spaces before it, record
    // 12345 none. A count below 10 gets an extra space, so the counts line up.
    std::string line = std::string(number.size() < 4 ? 4 - number.size() : 0, ' ') + number + "  " +
                       name + std::string(width < 24 ? 24 - width : 1, ' ') +
                       (phrases < 10 ? " " : "") + Plural(phrases, "phrase", "phrases");
    if (!marks[k].empty()) line += "  ! " + marks[k];
    out << line << '\n';
  }
  // Bytes after the last whole record are told on a line of their own, marked but with no record
  // number.
  if (!stored.partial.empty()) {
    out << "   -  a partial record of " << stored.partial.size()
        << " bytes at the end, not a record  ! partial record\n";
  }
  return kExitOk;
}

int Check(const TemplatesCommand& c, std::ostream& out, std::ostream& err) {
  StoredRecords stored;
  if (const auto failed = ReadFile(c.file, stored, err)) return *failed;
  const std::vector<RecordFinding> findings = FindRecordFindings(stored);
  for (const RecordFinding& f : findings) {
    out << c.file << ": ";
    // A finding with a record number names that record by its quoted name; one without is told
    // against the file alone.
    if (f.record > 0) {
      out << "record " << f.record << " " << QuotedText(stored.records[f.record - 1].Name.text())
          << ": ";
    }
    out << f.message << '\n';
  }
  // Only when there are no findings at all is the exit status success; any finding gives
  // kExitBadData.
  if (findings.empty()) {
    out << c.file << ": " << Plural(stored.records.size(), "record", "records")
        << ", nothing a session would refuse or mend\n";
    return kExitOk;
  }
  return kExitBadData;
}

// The name typed in the terminal as a session compares it: code page 437.
std::optional<std::string> TypedName(const std::string& typed, const std::string& file,
                                     std::ostream& err) {
  // A typed name with a character outside code page 437 is told as not found, with the reason, and
  // the caller turns it into kExitBadData.
  auto name = Utf8TextToCp437(typed);
  if (!name) {
    err << "kalmir: no template named \"" << typed << "\" in " << file
        << ": the name has a character that code page 437 lacks\n";
  }
  return name;
}

int Show(const TemplatesCommand& c, std::ostream& out, std::ostream& err) {
  StoredRecords stored;
  if (const auto failed = ReadFile(c.file, stored, err)) return *failed;
  const auto name = TypedName(c.name, c.file, err);
  if (!name) return kExitBadData;
  // A negative k is how FindRecord reports no match. The message quotes the converted name, as
  // stored names are quoted.
  const int k = FindRecord(stored, *name);
  if (k < 0) {
    err << "kalmir: no template named " << QuotedText(*name) << " in " << c.file << '\n';
    return kExitBadData;
  }
  const TextTemplate t = TemplateOfRecord(stored.records[k]);
  // A record with no phrases is refused as bad data rather than printed as empty.
  if (t.phrases.empty()) {
    err << "kalmir: record " << k + 1 << " " << QuotedText(t.name)
        << " holds no phrase; a session refuses it\n";
    return kExitBadData;
  }
  for (size_t i = 0; i < t.phrases.size(); ++i) {
    // Numbers below 10 get a leading space, so 1 to 10 line up in two columns.
    out << (i + 1 < 10 ? " " : "") << i + 1 << "  " << QuotedText(t.phrases[i]) << '\n';
  }
  return kExitOk;
}

int Export(const TemplatesCommand& c, std::ostream& out, std::ostream& err) {
  StoredRecords stored;
  if (const auto failed = ReadFile(c.file, stored, err)) return *failed;
  // code starts as success and can only turn to kExitBadData. Export keeps going after an error,
  // so that every good record is still written.
  int code = kExitOk;

  // The records to write: all, or the named ones in the order given.
  std::vector<int> chosen;
  // With no names given, every record is chosen in file order.
  if (c.names.empty()) {
    for (size_t k = 0; k < stored.records.size(); ++k) chosen.push_back(static_cast<int>(k));
  } else {
    // seen drops a name given twice, or two names that find the same record, so each record is
    // written once, at its first mention.
    std::set<int> seen;
    for (const std::string& typed : c.names) {
      const auto name = TypedName(typed, c.file, err);
      const int k = name ? FindRecord(stored, *name) : -1;
      // A name that could not be converted was already told by TypedName, so only a converted name
      // with no match gets this line; both cases set the bad-data code.
      if (name && k < 0)
        err << "kalmir: no template named " << QuotedText(*name) << " in " << c.file << '\n';
      if (k < 0) code = kExitBadData;
      if (k >= 0 && seen.insert(k).second) chosen.push_back(k);
    }
  }

  std::vector<TextTemplate> templates;
  for (const int k : chosen) {
    TextTemplate t = TemplateOfRecord(stored.records[k]);
    // An empty reason means the record may be written. A refused record is left out, with its
    // number and name told, and the rest still go out.
    const std::string why = ExportRefusal(stored, k);
    if (!why.empty()) {
      err << "kalmir: record " << k + 1 << " " << QuotedText(t.name) << " left out: " << why
          << '\n';
      code = kExitBadData;
      continue;
    }
    templates.push_back(std::move(t));
  }
  // The text is written even when some records failed, so out can carry a partial export alongside
  // a nonzero exit.
  out << WriteTemplateText(templates);
  // The trailing partial record is mentioned only when exporting everything, since named records
  // never include it. The mention does not change the exit code.
  if (!stored.partial.empty() && c.names.empty()) {
    err << "kalmir: the last " << stored.partial.size() << " bytes of " << c.file
        << " are a partial record, not a record; not exported\n";
  }
  return code;
}

// The text to import, from a file or standard input, at most
// kMaxTemplateTextBytes.
bool ReadText(const std::string& path, std::istream& in, std::string& text, std::ostream& err) {
  // Typed at a terminal, the text ends with Ctrl-D; say so rather than seem
  // to hang.
  if (path.empty() && &in == &std::cin && isatty(STDIN_FILENO) == 1) {
    err << "kalmir: reading the template text from the terminal; end it with Ctrl-D\n";
  }
  // The source's name for messages: the path, or "the standard input" when no path was given.
  const std::string label = path.empty() ? "the standard input" : path;
  std::string why;
  // The read is capped at kMaxTemplateTextBytes, and each of the three outcomes gets its own
  // message.
  switch (ReadBoundedText(path, in, kMaxTemplateTextBytes, text, why)) {
    case TextRead::kRead:
      return true;
    case TextRead::kTooLarge:
      err << "kalmir: " << label << " is larger than " << ByteLimitText(kMaxTemplateTextBytes)
          << ", the most a template text may be; nothing imported\n";
      return false;
    case TextRead::kCannotRead:
      err << "kalmir: cannot read " << label << ": " << why << '\n';
      return false;
  }
  // Reached only for a result outside the three cases above, which counts as a failed read.
  return false;
}

int Import(const TemplatesCommand& c, std::istream& in, std::ostream& out, std::ostream& err) {
  // A text where the template file belongs would get records appended to it.
  if (IsTemplateText(c.file, "import takes the template file first, then the text", err)) {
    return kExitBadData;
  }
  std::string text;
  // A text that cannot be read, or is too large, gives the can't-do exit, as a wrong argument
  // does; ImportTemplateText is never called, so the template file is not touched.
  if (!ReadText(c.text_file, in, text, err)) return kExitCannot;
  // This label, "<stdin>" when no path was given, is the one the import report's lines use.
  const std::string label = c.text_file.empty() ? "<stdin>" : c.text_file;

  // ImportTemplateText does the whole write, with c.replace passing --replace through.
  // ReportImport turns the outcome into a summary and detail lines.
  const ImportOutcome outcome = ImportTemplateText(c.file, text, c.replace);
  const ImportReport report = ReportImport(outcome, c.file, label);
  // On success only the summary is printed, to out. On failure the details and then the summary go
  // to err.
  if (report.done) {
    out << report.summary << '\n';
    return kExitOk;
  }
  for (const std::string& line : report.details) err << line << '\n';
  err << "kalmir: " << report.summary << '\n';
  // An open failure maps to kExitCannot, a file in use or a failed write to kExitCannotWrite, and
  // every other status to kExitBadData.
  switch (outcome.status) {
    case ImportStatus::kCannotOpen:
      return kExitCannot;
    case ImportStatus::kInUse:
    case ImportStatus::kWriteFailed:
      return kExitCannotWrite;
    default:
      return kExitBadData;
  }
}

}  // namespace

// All five subcommands write into the same fields of c, c.file above all. This works because
// require_subcommand(1) lets exactly one of them parse.
void AddTemplatesCommand(CLI::App& app, TemplatesCommand& c) {
  c.templates = app.add_subcommand(
      "templates", "List, show, export, import and check template files; no session starts");
  c.templates->require_subcommand(1);
  c.templates->footer(kFooter);

  c.list = c.templates->add_subcommand(
      "list", "One line per record: number, name, phrases, and a mark on anything amiss");
  c.list->add_option("FILE", c.file, "The template file")->required();

  c.show = c.templates->add_subcommand("show", "The phrases of the record named NAME");
  c.show->add_option("FILE", c.file, "The template file")->required();
  c.show->add_option("NAME", c.name, "The record's name, exactly, case and spaces included")
      ->required();

  c.export_ = c.templates->add_subcommand(
      "export", "The records, or the named ones, as text on standard output");
  c.export_->add_option("FILE", c.file, "The template file")->required();
  // NAME takes any number of values into c.names; none at all means every record.
  c.export_->add_option("NAME", c.names, "Only the records of these names");

  c.import = c.templates->add_subcommand(
      "import", "Adds the templates of a text to FILE (created if missing); all or nothing");
  c.import->add_option("FILE", c.file, "The template file")->required();
  // Left empty when not given, which ReadText takes as standard input.
  c.import->add_option("TEXTFILE", c.text_file, "The text; standard input when not given");
  c.import->add_flag("--replace", c.replace,
                     "Rewrite in place the records whose names the text holds");

  c.check = c.templates->add_subcommand(
      "check", "Tells what a session would refuse or mend; exit status 1 if anything");
  c.check->add_option("FILE", c.file, "The template file")->required();
}

// check needs no test of its own: with exactly one subcommand required, it is the only one left
// once the other four have not parsed.
int RunTemplatesCommand(const TemplatesCommand& c, std::istream& in, std::ostream& out,
                        std::ostream& err) {
  if (c.list->parsed()) return List(c, out, err);
  if (c.show->parsed()) return Show(c, out, err);
  if (c.export_->parsed()) return Export(c, out, err);
  if (c.import->parsed()) return Import(c, in, out, err);
  return Check(c, out, err);
}

}  // namespace kalmir
