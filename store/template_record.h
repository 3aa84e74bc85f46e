// The TemplateRecord: one stored Session Template with its record name.
//
// A template file is nothing but these records back to back from byte 0: no
// header, no count, no checksum. Record k starts at byte 433 * k, and a partial
// record at the end of a file is not a record. Every record is 433 bytes:
//
//   offset  size  field
//        0     1  Name length, 0..20
//        1    20  Name characters; only the first (length) belong to the name
//       21     2  PhraseCount, signed 16-bit, little-endian; 1..10 when written
//       23   410  Phrases: ten slots of 41 bytes, slot 1 first; slot i starts
//                 at 23 + 41 * (i - 1) and holds a length byte (0..40) and
//                 40 character bytes
//
// Bytes past a field's length carry no meaning and are never looked at. A
// record is read with them as they are, and written with them clean: spaces
// past a phrase in use, zeros past the name and in the slots past the count.
// Records are encoded and decoded byte by byte, never by copying a struct.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "types/session_template.h"

namespace kalmir {

inline constexpr size_t kRecordSize = 433;
inline constexpr int kNameCapacity = 20;
inline constexpr size_t kNameLengthOffset = 0;
inline constexpr size_t kNameCharsOffset = 1;
inline constexpr size_t kPhraseCountOffset = 21;
inline constexpr size_t kPhrasesOffset = 23;
inline constexpr size_t kSlotSize = 1 + kPhraseCapacity;  // 41
static_assert(kPhrasesOffset + kPhraseSlots * kSlotSize == kRecordSize);

using RecordBytes = std::array<uint8_t, kRecordSize>;

// The record's key: a length-prefixed name of up to 20 characters.
struct RecordName {
  uint8_t length = 0;
  std::array<uint8_t, kNameCapacity> chars{};  // spare bytes past `length` kept as read

  // The name, its length cut to the field's capacity.
  std::string text() const;
  // Sets the length and characters from `name` (cut to 20); the spare bytes
  // past it keep what they held.
  void Assign(std::string_view name);
  // Equal only when the lengths are equal and every byte is equal.
  bool Equals(std::string_view name) const;
};

struct TemplateRecord {
  RecordName Name;
  int16_t PhraseCount = 0;
  std::array<PhraseSlot, kPhraseSlots> Phrases{};  // slot 1 is Phrases[0]
};

// Writes the record's 433 bytes, spare bytes clean: the name's zero, a phrase
// in use followed by spaces, the slots past PhraseCount all zero.
void EncodeTemplateRecord(const TemplateRecord& record, std::span<uint8_t, kRecordSize> out);

// The PhraseCount as the record's bytes hold it, before any cut.
inline int16_t StoredPhraseCount(std::span<const uint8_t, kRecordSize> in) {
  return static_cast<int16_t>(
      static_cast<uint16_t>(in[kPhraseCountOffset] | (in[kPhraseCountOffset + 1] << 8)));
}

// Reads a record from 433 bytes of a file, which may be damaged: a name length
// above 20 is cut to 20, a phrase length above 40 to 40 and a PhraseCount
// above 10 to 10. A count below 1 is kept as it is; such a record names no
// usable template and the reader must refuse it.
TemplateRecord DecodeTemplateRecord(std::span<const uint8_t, kRecordSize> in);

}  // namespace kalmir
