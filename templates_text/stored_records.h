// A template file as the command line looks at it: every whole record, raw
// and as a session reads it, and what a session would refuse or mend in it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/host/record_file.h"
#include "store/template_record.h"
#include "templates_text/template_text.h"

namespace kalmir {

struct StoredRecords {
  std::vector<RecordBytes> bytes;       // each whole record as it is on disk
  std::vector<TemplateRecord> records;  // the same, decoded as a session reads them
  std::vector<uint8_t> partial;         // a partial record at the end, which is not a record
  // Each name and the index of the first record that has it, so that a name
  // is found at once however many records the file holds.
  std::unordered_map<std::string, int> first_with_name;
};

// Adds one whole record, as read from a file, after those `stored` holds.
void AddStoredRecord(StoredRecords& stored, const RecordBytes& bytes);

// Reads every whole record of an open file, from record 0. Returns the
// file's result code: kFileOk, or the failure that stopped the reading.
int ReadStoredRecords(RecordFile& file, StoredRecords& stored);

// Opens `path` for reading only and reads it. Returns the result code.
int ReadStoredRecords(const std::string& path, StoredRecords& stored);

// Whether the file at `path` is a template text, as export writes it, rather
// than records: the text form given where a template file belongs.
bool IsTemplateTextFile(const std::string& path);

// Something a session would refuse or mend, or that keeps a record from
// being used or exported.
struct RecordFinding {
  int record = 0;       // from 1; 0 for the partial record at the end
  std::string mark;     // a few words for a listing ("refused: no phrase")
  std::string message;  // the whole story, for a person checking the file
};

// Every finding, in file order; the partial record at the end is told once,
// last.
std::vector<RecordFinding> FindRecordFindings(const StoredRecords& stored);

// The index (from 0) of the first record named exactly `name`, byte for byte
// as a session compares names, or -1. Like a session, the name is first cut
// to the 20 characters a record name holds.
int FindRecord(const StoredRecords& stored, std::string_view name);

// The template a record holds, as a session would use it: its name and its
// first PhraseCount phrases (none when the count is below 1).
TextTemplate TemplateOfRecord(const TemplateRecord& record);

// Why the k-th record (from 0) cannot be exported as text, or empty when it
// can: it holds no phrase, its name is empty or an earlier record has it (an
// import would refuse either), or it holds code 0.
std::string ExportRefusal(const StoredRecords& stored, int k);

// A result code in words, for "cannot open FILE: ...".
std::string FileResultText(int code);

}  // namespace kalmir
