/*
 * Loads every whole record of a template file into StoredRecords: the raw bytes, the decoded form
 * and a map from each name to its first record, with any trailing partial record kept apart.
 * FindRecordFindings compares the raw bytes with the decoded form to report what a session would
 * mend or refuse. ExportRefusal gives the one reason a record cannot become text. FileResultText
 * and IsTemplateTextFile serve the command line's messages and its check for a text export given
 * where a record file belongs.
 */
#include "templates_text/stored_records.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace kalmir {

namespace {

// Reads a slot's length byte as stored, before the decode cuts it to 40; slots are counted from 0.
uint8_t RawPhraseLength(const RecordBytes& b, int slot) {
  return b[kPhrasesOffset + static_cast<size_t>(slot) * kSlotSize];
}

// When this is false, the findings and ExportRefusal both report it as code 0.
bool TextCanHoldTemplate(const TextTemplate& t) {
  return TextCanHold(t.name) && std::all_of(t.phrases.begin(), t.phrases.end(),
                                            [](const std::string& p) { return TextCanHold(p); });
}

}  // namespace

void AddStoredRecord(StoredRecords& stored, const RecordBytes& bytes) {
  stored.bytes.push_back(bytes);
  stored.records.push_back(DecodeTemplateRecord(bytes));
  // emplace leaves an existing key alone, so the map keeps the index of the first record with a
  // name and a later duplicate adds nothing. Keys are names after the decode's cut to 20.
  stored.first_with_name.emplace(stored.records.back().Name.text(),
                                 static_cast<int>(stored.records.size()) - 1);
}

int ReadStoredRecords(RecordFile& file, StoredRecords& stored) {
  // Reset first, so a failure partway through leaves only the records read before it and nothing
  // from an earlier read.
  stored = StoredRecords{};
  file.Seek(0);
  const int64_t count = file.RecordCount();
  if (const int r = file.Result(); r != kFileOk) return r;
  stored.bytes.reserve(static_cast<size_t>(count));
  stored.records.reserve(static_cast<size_t>(count));
  for (int64_t k = 0; k < count; ++k) {
    RecordBytes bytes;
    file.Read(bytes);
    // Returning here leaves `stored` with the records read so far and an empty partial.
    if (const int r = file.Result(); r != kFileOk) return r;
    AddStoredRecord(stored, bytes);
  }
  stored.partial = file.ReadTail();
  return file.Result();
}

int ReadStoredRecords(const std::string& path, StoredRecords& stored) {
  RecordFile file(kRecordSize);
  file.OpenReadOnly(path);
  if (const int r = file.Result(); r != kFileOk) return r;
  return ReadStoredRecords(file, stored);
}

std::vector<RecordFinding> FindRecordFindings(const StoredRecords& stored) {
  std::vector<RecordFinding> findings;
  for (size_t k = 0; k < stored.records.size(); ++k) {
    const RecordBytes& raw = stored.bytes[k];
    const TemplateRecord& record = stored.records[k];
    // Records are numbered from 1 so that 0 stays free for the partial record.
    const int number = static_cast<int>(k) + 1;
    const auto add = [&](std::string mark, std::string message) {
      findings.push_back({number, std::move(mark), std::move(message)});
    };

    // This checks the raw byte, because the decoded length is already cut. For example, a byte of
    // 25 is reported, and the session uses the first 20 characters.
    if (raw[kNameLengthOffset] > kNameCapacity) {
      add("mended: name cut to 20",
          "its name length is " + std::to_string(raw[kNameLengthOffset]) +
              ", beyond the 20 a name holds; a session reads the first 20 characters");
    }
    if (record.Name.length == 0) {
      add("unusable: empty name", "its name is empty; no session can select it");
    } else if (const int first = FindRecord(stored, record.Name.text());
               first != static_cast<int>(k)) {
      add("unusable: name of record " + std::to_string(first + 1),
          "it has the name of record " + std::to_string(first + 1) +
              "; a session finds only that one");
    }

    // The raw count is used, not the decoded one, so a stored 12 is reported as cut even though
    // the decode already holds 10.
    const int16_t count = StoredPhraseCount(raw);
    if (count < 1) {
      add("refused: no phrase",
          "its phrase count is " + std::to_string(count) + "; a session refuses it");
    } else if (count > kPhraseSlots) {
      add("mended: count cut to 10", "its phrase count is " + std::to_string(count) +
                                         ", beyond 10; a session shows the first 10");
    }
    // Only the slots a session shows are checked: slots 1 to 10 for a count of 12, and none for a
    // count below 1, because the loop bound is then negative.
    for (int s = 0; s < std::min<int>(count, kPhraseSlots); ++s) {
      if (RawPhraseLength(raw, s) > kPhraseCapacity) {
        add("mended: phrase " + std::to_string(s + 1) + " cut to 40",
            "phrase " + std::to_string(s + 1) + " has length " +
                std::to_string(RawPhraseLength(raw, s)) +
                ", beyond 40; a session shows its first 40 characters");
      }
    }

    if (!TextCanHoldTemplate(TemplateOfRecord(record))) {
      add("not exportable: code 0",
          "it holds code 0, which the text form cannot hold; export leaves it out");
    }
  }
  // The partial record is added once, after the loop, as record 0.
  if (!stored.partial.empty()) {
    findings.push_back({0, "partial record",
                        "the last " + std::to_string(stored.partial.size()) +
                            " bytes are a partial record, not a record; a session ignores them "
                            "and the next record stored goes over them"});
  }
  return findings;
}

int FindRecord(const StoredRecords& stored, std::string_view name) {
  // The cut matches how the keys were made from decoded names of at most 20 bytes: a 25-character
  // name looks up its first 20.
  const auto found = stored.first_with_name.find(std::string(name.substr(0, kNameCapacity)));
  return found == stored.first_with_name.end() ? -1 : found->second;
}

TextTemplate TemplateOfRecord(const TemplateRecord& record) {
  TextTemplate t;
  t.name = record.Name.text();
  // With a count below 1 the loop does not run, so phrases stays empty.
  for (int s = 0; s < record.PhraseCount; ++s) t.phrases.push_back(record.Phrases[s].text());
  return t;
}

std::string ExportRefusal(const StoredRecords& stored, int k) {
  const TextTemplate t = TemplateOfRecord(stored.records[k]);
  // The checks run in a fixed order and the first that fails is the only reason given. For
  // example, a record with no phrase and an empty name is reported for the phrase.
  if (t.phrases.empty()) return "it holds no phrase";
  if (t.name.empty()) return "its name is empty";
  // When `stored` was built by AddStoredRecord, this record's own name is in the map, so first is
  // a real index that is at most k.
  if (const int first = FindRecord(stored, t.name); first != k) {
    return "record " + std::to_string(first + 1) + " has its name";
  }
  if (!TextCanHoldTemplate(t)) return "it holds code 0, which the text form cannot hold";
  return "";
}

std::string FileResultText(int code) {
  switch (code) {
    case kFileNotFound:
      return "no such file or directory";
    case kPathNotFound:
      return "no such directory";
    case kNameTooLong:
      return "the file name is too long";
    case kWriteFault:
      return "it could not be written (is the disk full?)";
    case kTooManyOpenFiles:
      return "too many open files";
    case kAccessDenied:
      return "permission denied, or not a regular file";
    case kFileExists:
      return "a file of that name appeared meanwhile";
    // Any other code is reported by its number.
    default:
      return "it could not be read or written (code " + std::to_string(code) + ")";
  }
}

bool IsTemplateTextFile(const std::string& path) {
  // C's stdio rather than a stream: the page's program stays small.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened counts as not being text.
  if (file == nullptr) return false;
  char head[32] = {};
  // At most 32 bytes are read; a shorter file passes only the bytes it holds.
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  return LooksLikeTemplateText(std::string_view(head, got));
}

}  // namespace kalmir
