// Fuzzes the reading of template files: the input is a file's content, whole
// records or not, with any lengths and counts. Every record read stays within
// its fields' capacities, a record encodes back to the bytes it came from
// (but for the lengths and counts that were cut), and the lookup, the listing,
// the replace check and the write keep to whole records and never hand out a
// template without phrases.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>

#include "console/pages.h"
#include "platform/backends/headless/headless_backend.h"
#include "platform/runtime/machine.h"
#include "store/template_file.h"
#include "store/template_record.h"

namespace {

using namespace kalmir;

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckRecord(std::span<const uint8_t, kRecordSize> raw) {
  const TemplateRecord r = DecodeTemplateRecord(raw);
  Check(r.Name.length <= kNameCapacity);
  Check(r.PhraseCount <= kPhraseSlots);
  for (const PhraseSlot& s : r.Phrases) Check(s.length <= kPhraseCapacity);

  RecordBytes again{};
  EncodeTemplateRecord(r, again);
  for (size_t i = 0; i < kRecordSize; ++i) {
    const bool length_or_count = i == kNameLengthOffset || i == kPhraseCountOffset ||
                                 i == kPhraseCountOffset + 1 ||
                                 (i >= kPhrasesOffset && (i - kPhrasesOffset) % kSlotSize == 0);
    if (!length_or_count) Check(again[i] == raw[i]);
  }
  Check(again[kNameLengthOffset] == std::min<uint8_t>(raw[kNameLengthOffset], kNameCapacity));
}

const std::string& FilePath() {
  static const std::string path = "/tmp/kalmir-template-fuzz-" + std::to_string(::getpid());
  return path;
}

size_t FileSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return static_cast<size_t>(in.tellg());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 40 * kRecordSize) return 0;
  // The first byte picks the name looked up and stored: that of record
  // (byte % 4), when the file has it, else a name no record has.
  const uint8_t pick = data[0];
  const std::span<const uint8_t> file(data + 1, size - 1);
  const size_t records = file.size() / kRecordSize;

  for (size_t k = 0; k < records; ++k) {
    CheckRecord(std::span<const uint8_t, kRecordSize>(file.data() + k * kRecordSize, kRecordSize));
  }

  {
    std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
  }

  std::string name = "\x01no such name\x02";
  const size_t k = pick % 4;
  if (k < records) {
    name = DecodeTemplateRecord(
               std::span<const uint8_t, kRecordSize>(file.data() + k * kRecordSize, kRecordSize))
               .Name.text();
    if (name.empty()) name = " ";
  }

  HeadlessBackend backend;
  Machine m(backend);
  ShowPage(m, QueryForm);
  // Enough keys for every page of a listing, and the answers of a replace.
  for (size_t i = 0; i < records / 24 + 2; ++i) backend.PressKey(' ');
  backend.PressKey('Y');

  TemplateStore store;
  SessionTemplate session;
  Check(OpenTemplateFile(m, store, FilePath()) == Outcome::kDone);
  if (LoadTemplateRecord(m, store, session, name) == Outcome::kDone) {
    Check(session.PhraseCount >= 1 && session.PhraseCount <= kPhraseSlots);
    for (const PhraseSlot& s : session.Phrases) Check(s.length <= kPhraseCapacity);
  } else {
    Check(store.file.Position() == 0);
    Check(session.PhraseCount == 0);
  }
  Check(m.text.cells[1 * 160 + 3 * 2] == 'I');  // the form is back on the screen

  // Store under the same name: replaced in place when a record has it, else
  // appended after the last whole record.
  store.file.Seek(0);
  std::string stored = name;
  ReplaceCheck(m, store, stored);
  const int64_t at = store.file.Position();
  Check(at >= 0 && static_cast<size_t>(at) <= records);
  store.buffer.Name.Assign(stored);
  store.buffer.PhraseCount = 1;
  store.buffer.Phrases[0].length = 1;
  Check(WriteTemplateRecord(m, store) == Outcome::kDone);
  CloseTemplateFile(store);

  const size_t after = FileSize(FilePath());
  if (static_cast<size_t>(at) == records) {
    Check(after == (records + 1) * kRecordSize);
  } else {
    Check(after == file.size());
  }
  return 0;
}
