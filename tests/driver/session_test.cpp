// Whole sessions on the headless backend, from the WelcomePage to the final
// tone, with a template typed and stored in one session and recalled from its
// file in the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/program.h"
#include "store/template_test_support.h"

namespace kalmir {
namespace {

using namespace testing_support;
using Tones = std::vector<uint16_t>;

constexpr uint64_t kSecond = 1'000'000;

struct SessionTest : ::testing::Test {
  TempDir dir;
  std::string file = dir / "calm.tpl";

  // The two pages, then the keys of the Query stage, then the two times, all
  // typed ahead; one key during Stage 1, which ends it after its first cycle
  // and Stage 2 after its first pass.
  static void Script(HeadlessBackend& backend, std::string_view query) {
    backend.SetTimeOfDay(10, 0);
    backend.TypeText("\r\r");
    backend.TypeText(query);
    backend.TypeText("00.01\r00.02\r");
    backend.PressKey(' ', 30 * kSecond);
  }

  // The Query keys of a new template of three phrases, stored as "Calm" in
  // `file`.
  std::string StoreCalm() const {
    return "I"
           "I am calm\r"
           "I rest\r"
           "I wake refreshed\r"
           "\r"
           "Y" +
           file + "\rCalm\r";
  }

  // Checks the tones after those of the Query stage: the two time fields, one
  // or more Stage 1 cycles of 61 words from 1100 Hz down, the three Interim
  // tones and the final tone.
  static void ExpectStagesAfter(const HeadlessBackend& backend, size_t query_tones) {
    const Tones all = TonePitches(backend);
    ASSERT_GT(all.size(), query_tones + 2 + 61 + 3 + 1);
    EXPECT_EQ(all[query_tones], 567);      // Stage 1 Time
    EXPECT_EQ(all[query_tones + 1], 765);  // Total Session Time
    const size_t stage1 = query_tones + 2;
    const size_t interim = all.size() - 4;
    EXPECT_EQ((interim - stage1) % 61, 0u);
    for (size_t i = stage1; i < stage1 + 61; ++i) EXPECT_EQ(all[i], 1100 - (i - stage1)) << i;
    EXPECT_EQ(Tones(all.begin() + interim, all.end()), (Tones{450, 450, 450, 1000}));
    EXPECT_EQ(backend.tones.back().length_micros, 500'000u);
  }
};

TEST_F(SessionTest, ATemplateTypedAndStoredInANewFile) {
  HeadlessBackend backend;
  Script(backend, StoreCalm());
  EXPECT_EQ(RunProgram(backend), kExitDone);

  const auto bytes = ReadFileBytes(file);
  ASSERT_EQ(bytes.size(), 433u);
  std::vector<uint8_t> expected(433, 0);
  expected[0] = 4;
  std::copy_n("Calm", 4, expected.begin() + 1);
  expected[21] = 3;
  // Spaces past each phrase; the slot of the empty line that ended the
  // series, and every slot after it, all zero.
  const std::string phrases[] = {"I am calm", "I rest", "I wake refreshed"};
  for (int s = 0; s < 3; ++s) {
    const int base = 23 + 41 * s;
    expected[base] = static_cast<uint8_t>(phrases[s].size());
    std::fill_n(expected.begin() + base + 1, 40, ' ');
    std::copy(phrases[s].begin(), phrases[s].end(), expected.begin() + base + 1);
  }
  EXPECT_EQ(bytes, expected);

  // Option, phrases, store question, file name, not found, record name.
  const Tones query = {600, 1300, 1900, 2000, 2000, 1500, 2500};
  const Tones all = TonePitches(backend);
  EXPECT_EQ(Tones(all.begin(), all.begin() + query.size()), query);
  ExpectStagesAfter(backend, query.size());
  EXPECT_EQ(backend.pending_input(), 0u);
}

TEST_F(SessionTest, TheStoredTemplateRecalledFromItsFile) {
  {
    HeadlessBackend first;
    Script(first, StoreCalm());
    ASSERT_EQ(RunProgram(first), kExitDone);
  }
  const auto stored = ReadFileBytes(file);

  HeadlessBackend backend;
  Script(backend, "S" + file + "\rCalm\r");
  EXPECT_EQ(RunProgram(backend), kExitDone);
  EXPECT_EQ(ReadFileBytes(file), stored);

  // Option, file name, record name, lookup.
  const Tones query = {600, 2000, 2500, 2857};
  const Tones all = TonePitches(backend);
  EXPECT_EQ(Tones(all.begin(), all.begin() + query.size()), query);
  ExpectStagesAfter(backend, query.size());
}

}  // namespace
}  // namespace kalmir
