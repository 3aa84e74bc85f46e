/*
 * Checks the fixed 433-byte template record: its field offsets, how encoding writes it, how
 * decoding reads it back, and the RecordName helpers. Encoding is compared with a fixture built
 * byte by byte. The buffer passed to the encoder is deliberately left dirty, so the test shows
 * which spare bytes the encoder clears. Decoding is fed records from HandRecord, including damaged
 * ones, to show that spare bytes are read as they are and out-of-range lengths and counts are cut
 * to their capacities.
 */
#include "store/template_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/template_test_support.h"

namespace kalmir {
namespace {

using testing_support::HandRecord;

// Copies a byte vector into a fixed record array and zero-fills the rest. The vector must be at
// most the array size; every caller passes a 433-byte vector from HandRecord.
RecordBytes ToArray(const std::vector<uint8_t>& v) {
  RecordBytes a{};
  std::copy(v.begin(), v.end(), a.begin());
  return a;
}

TEST(TemplateRecordLayout, OffsetsAndSizes) {
  EXPECT_EQ(kRecordSize, 433u);
  EXPECT_EQ(kPhraseCountOffset, 21u);
  EXPECT_EQ(kPhrasesOffset, 23u);
  // Slot 10 starts at 23 + 9 * 41 = 392, and its 41 bytes end at 433, the record's end.
  EXPECT_EQ(kPhrasesOffset + 9 * kSlotSize, 392u);  // slot 10
}

TEST(TemplateRecordLayout, EncodesByteForByteAsTheFixtureWithSpareBytesClean) {
  // The fixture, written out by offset: name "Alpha" with zeros after it,
  // count 3 as 03 00, three phrases each followed by spaces, and slots 4 to
  // 10, past the count, all zero.
  std::vector<uint8_t> expected(433, 0);
  expected[0] = 5;
  std::copy_n("Alpha", 5, expected.begin() + 1);
  expected[21] = 0x03;
  expected[22] = 0x00;
  const std::string slots[3] = {"I am calm", "I sleep well", "Every day"};
  for (int s = 0; s < 3; ++s) {
    // Each slot is a length byte plus 40 characters, so slot 2 starts at 23 + 41 = 64.
    const int base = 23 + 41 * s;
    expected[base] = static_cast<uint8_t>(slots[s].size());
    for (int i = 0; i < 40; ++i) expected[base + 1 + i] = ' ';
    std::copy(slots[s].begin(), slots[s].end(), expected.begin() + base + 1);
  }

  // The buffer as a session leaves it: the tail of a longer name read
  // before, phrases cut short in the editor, a stale slot past the count.
  TemplateRecord record;
  const std::string name_field =
      "Alpha"
      "0123456789ABCDE";  // 20 bytes
  std::copy(name_field.begin(), name_field.end(), record.Name.chars.begin());
  record.Name.length = 5;
  record.PhraseCount = 3;
  // Filling with '#' shows whether the encoder copies characters past each length; the fixture
  // expects spaces there instead.
  for (auto& slot : record.Phrases) slot.chars.fill('#');
  for (int s = 0; s < 3; ++s) {
    record.Phrases[s].length = static_cast<uint8_t>(slots[s].size());
    std::copy(slots[s].begin(), slots[s].end(), record.Phrases[s].chars.begin());
  }
  // Slot 10 lies past the count of 3, yet the fixture holds zeros there, so the encoder ignores
  // this stale length.
  record.Phrases[9].length = 7;

  RecordBytes bytes{};
  EncodeTemplateRecord(record, bytes);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);

  const TemplateRecord decoded = DecodeTemplateRecord(bytes);
  EXPECT_EQ(decoded.Name.text(), "Alpha");
  EXPECT_EQ(decoded.PhraseCount, 3);
  EXPECT_EQ(decoded.Phrases[1].text(), "I sleep well");
  // Encoding the decoded record again must give the same bytes, so the layout survives a round
  // trip.
  RecordBytes again{};
  EncodeTemplateRecord(decoded, again);
  EXPECT_EQ(again, bytes);
}

TEST(TemplateRecordLayout, SpareBytesOnDiskAreReadAsTheyAre) {
  // A record written by another program: '.' in every spare byte.
  const auto raw = HandRecord("Alpha", {"one"}, 1, '.');
  const TemplateRecord r = DecodeTemplateRecord(ToArray(raw));
  EXPECT_EQ(r.Name.chars[5], '.');
  EXPECT_EQ(r.Phrases[0].chars[3], '.');
  EXPECT_EQ(r.Phrases[9].chars[0], '.');
  EXPECT_EQ(r.Phrases[0].text(), "one");
}

TEST(TemplateRecordLayout, CountIsLittleEndianSigned) {
  struct Case {
    int16_t count;
    uint8_t low, high;
  };
  for (const Case c : {Case{10, 0x0A, 0x00}, Case{1, 0x01, 0x00}, Case{0, 0, 0},
                       Case{-2, 0xFE, 0xFF}, Case{256 + 3, 0x03, 0x01}}) {
    TemplateRecord record;
    record.PhraseCount = c.count;
    RecordBytes bytes{};
    EncodeTemplateRecord(record, bytes);
    EXPECT_EQ(bytes[21], c.low) << c.count;
    EXPECT_EQ(bytes[22], c.high) << c.count;
  }
}

TEST(TemplateRecordDamage, LengthsAndCountsAreCutToTheirCapacities) {
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
    int name_length, slot2_length, count;
  };
  // Offset 0 is the name length (capacity 20), offset 64 is slot 2's length (capacity 40), and
  // offsets 21 and 22 hold the count (capacity 10). Writing 0x7F to offset 22 raises the count far
  // above 10.
  const Case cases[] = {
      {"name length 21", 0, 21, 20, 2, 3},
      {"name length 255", 0, 255, 20, 2, 3},
      {"phrase length 41", 64, 41, 5, 40, 3},
      {"phrase length 255", 64, 255, 5, 40, 3},
      {"count 11", 21, 11, 5, 2, 10},
      {"count 0x7F0A", 22, 0x7F, 5, 2, 10},
      {"count 0", 21, 0, 5, 2, 0},
  };
  for (const Case& c : cases) {
    auto raw = HandRecord("Alpha", {"one", "tw", "three"});
    raw[c.offset] = c.value;
    const TemplateRecord r = DecodeTemplateRecord(ToArray(raw));
    EXPECT_EQ(r.Name.length, c.name_length) << c.what;
    EXPECT_EQ(r.Phrases[1].length, c.slot2_length) << c.what;
    EXPECT_EQ(r.PhraseCount, c.count) << c.what;
    EXPECT_LE(r.Name.text().size(), 20u) << c.what;
  }
}

TEST(TemplateRecordDamage, NegativeCountIsKeptForTheReaderToRefuse) {
  auto raw = HandRecord("Alpha", {"one"});
  raw[21] = 0xFB;
  raw[22] = 0xFF;
  // Bytes FB FF read as little-endian signed give 0xFFFB, which is -5.
  EXPECT_EQ(DecodeTemplateRecord(ToArray(raw)).PhraseCount, -5);
}

TEST(RecordNameTest, ComparesByteForByte) {
  RecordName name;
  name.Assign("Alpha");
  EXPECT_TRUE(name.Equals("Alpha"));
  EXPECT_FALSE(name.Equals("alpha"));
  EXPECT_FALSE(name.Equals(" Alpha"));
  EXPECT_FALSE(name.Equals("Alph"));
  EXPECT_FALSE(name.Equals("Alpha "));
}

TEST(RecordNameTest, AssignKeepsTheSpareBytes) {
  RecordName name;
  name.Assign("LongerNameHere");
  name.Assign("ab");
  EXPECT_EQ(name.length, 2);
  // Assign writes only the 2 new bytes and the length, so "Lo" becomes "ab" and the rest of the
  // old name stays.
  EXPECT_EQ(std::string(name.chars.begin(), name.chars.begin() + 14), "abngerNameHere");
}

TEST(RecordNameTest, AssignCutsToTwentyCharacters) {
  RecordName name;
  // A 24-character name keeps only its first 20.
  name.Assign("123456789012345678901234");
  EXPECT_EQ(name.text(), "12345678901234567890");
}

}  // namespace
}  // namespace kalmir
