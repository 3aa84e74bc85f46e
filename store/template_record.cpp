/*
 * Converts a TemplateRecord to and from its 433-byte form one field at a time, and gives
 * RecordName its text, assignment and comparison. Encoding writes every spare byte clean. Decoding
 * cuts each length and the count to its capacity but copies the spare bytes as they are, so the
 * record buffer holds what the file held.
 */
#include "store/template_record.h"

#include <algorithm>

namespace kalmir {

// The cut keeps the copy inside the 20-byte array even when length was set past it without a
// decode.
std::string RecordName::text() const {
  const int n = std::min<int>(length, kNameCapacity);
  return std::string(reinterpret_cast<const char*>(chars.data()), n);
}

void RecordName::Assign(std::string_view name) {
  const size_t n = std::min<size_t>(name.size(), kNameCapacity);
  length = static_cast<uint8_t>(n);
  for (size_t i = 0; i < n; ++i) chars[i] = static_cast<uint8_t>(name[i]);
}

// A name longer than 20 bytes never matches, because the stored length counts as at most 20;
// FindRecord cuts a name before it compares.
bool RecordName::Equals(std::string_view name) const {
  if (name.size() != std::min<size_t>(length, kNameCapacity)) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (chars[i] != static_cast<uint8_t>(name[i])) return false;
  }
  return true;
}

void EncodeTemplateRecord(const TemplateRecord& record, std::span<uint8_t, kRecordSize> out) {
  out[kNameLengthOffset] = record.Name.length;
  for (int i = 0; i < kNameCapacity; ++i)
    out[kNameCharsOffset + i] = i < record.Name.length ? record.Name.chars[i] : 0;

  // The count is stored low byte first. For example, -1 becomes 0xFFFF and is written as 0xFF,
  // 0xFF, which StoredPhraseCount reads back as -1.
  const auto count = static_cast<uint16_t>(record.PhraseCount);
  out[kPhraseCountOffset] = static_cast<uint8_t>(count & 0xFF);
  out[kPhraseCountOffset + 1] = static_cast<uint8_t>(count >> 8);

  // Spare bytes are written clean, so that nothing the user deleted or another
  // record's name left in the buffer reaches the disk: a phrase is followed
  // by spaces, as a fresh editor line holds, and the slots past the count are
  // zero.
  for (int s = 0; s < kPhraseSlots; ++s) {
    const size_t base = kPhrasesOffset + s * kSlotSize;
    const PhraseSlot& slot = record.Phrases[s];
    const bool in_use = s < record.PhraseCount;
    out[base] = in_use ? slot.length : 0;
    for (int i = 0; i < kPhraseCapacity; ++i) {
      // For example, an in-use slot holding "ABC" is written as 3, then A, B, C and 37 spaces; an
      // unused slot is 41 zeros.
      out[base + 1 + i] = !in_use ? 0 : i < slot.length ? slot.chars[i] : ' ';
    }
  }
}

TemplateRecord DecodeTemplateRecord(std::span<const uint8_t, kRecordSize> in) {
  TemplateRecord record;
  record.Name.length = std::min<uint8_t>(in[kNameLengthOffset], kNameCapacity);
  // All 20 bytes are copied, even past the cut length, so the spare bytes stay as read.
  for (int i = 0; i < kNameCapacity; ++i) record.Name.chars[i] = in[kNameCharsOffset + i];

  // For example, count bytes 0x0C, 0x00 give 12, which is cut to 10; bytes 0x00, 0x80 give -32768,
  // which is kept.
  record.PhraseCount = std::min<int16_t>(StoredPhraseCount(in), kPhraseSlots);

  for (int s = 0; s < kPhraseSlots; ++s) {
    const size_t base = kPhrasesOffset + s * kSlotSize;
    PhraseSlot& slot = record.Phrases[s];
    slot.length = std::min<uint8_t>(in[base], kPhraseCapacity);
    for (int i = 0; i < kPhraseCapacity; ++i) slot.chars[i] = in[base + 1 + i];
  }
  return record;
}

}  // namespace kalmir
