#include "platform/runtime/speaker.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/backends/headless/headless_backend.h"
#include "platform/runtime/console.h"

namespace kalmir {
namespace {

TEST(Speaker, TonesAreRecordedOnTheVirtualClock) {
  HeadlessBackend backend;
  Machine m(backend);
  StartTone(m, 1100);
  Delay(m, 50);
  StopTone(m);
  Delay(m, 200);
  StartTone(m, 450);
  Delay(m, 100);
  StopTone(m);
  ASSERT_EQ(backend.tones.size(), 2u);
  EXPECT_EQ(backend.tones[0].hz, 1100);
  EXPECT_EQ(backend.tones[0].start_micros, 0u);
  EXPECT_EQ(backend.tones[0].length_micros, 50'000u);
  EXPECT_EQ(backend.tones[1].start_micros, 250'000u);
  EXPECT_EQ(backend.tones[1].length_micros, 100'000u);
  EXPECT_EQ(backend.now_micros, 350'000u);
}

TEST(Speaker, FrequenciesOf18OrLessLeaveTheSpeakerAsItWas) {
  HeadlessBackend backend;
  Machine m(backend);
  for (uint16_t hz : {0, 1, 18}) StartTone(m, hz);
  EXPECT_TRUE(backend.tones.empty());
  StartTone(m, 19);
  StartTone(m, 18);  // the 19 Hz tone goes on
  StartTone(m, 65535);
  ASSERT_EQ(backend.tones.size(), 2u);
  EXPECT_EQ(backend.tones[0].hz, 19);
  EXPECT_EQ(backend.tones[1].hz, 65535);
}

TEST(Speaker, ZeroWaitReturnsAtOnce) {
  HeadlessBackend backend;
  Machine m(backend);
  Delay(m, 0);
  EXPECT_EQ(backend.sleep_calls, 0u);
  EXPECT_EQ(backend.now_micros, 0u);
}

TEST(Speaker, TimeOfDayAdvancesWithTheVirtualClockAndWrapsAtMidnight) {
  HeadlessBackend backend;
  Machine m(backend);
  backend.SetTimeOfDay(23, 59, 59, 50);
  Delay(m, 500);
  const TimeOfDay t = Now(m);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.hundredths, 0);
}

TEST(Speaker, AWindowClosedDuringAWaitEndsTheProgramWhenTheWaitEnds) {
  HeadlessBackend backend;
  Machine m(backend);
  backend.PressKey('k', 1'000);  // a key is only queued, not acted on
  backend.CloseWindow(150'000);
  Delay(m, 100);
  EXPECT_EQ(m.keys.bytes.size(), 1u);
  try {
    Delay(m, 100);
    FAIL() << "the closed window was not noticed";
  } catch (const EarlyExit& e) {
    EXPECT_EQ(e.exit_code, 255);
  }
  EXPECT_EQ(backend.now_micros, 200'000u);
}

// A backend whose sleeps wake late by a fixed amount, as an OS sleep does.
struct LateSleeper : HeadlessBackend {
  uint64_t lateness = 0;
  void SleepUntil(uint64_t deadline) override { HeadlessBackend::SleepUntil(deadline + lateness); }
};

TEST(Speaker, LatenessOfOneWaitIsTakenOffTheNext) {
  LateSleeper backend;
  backend.lateness = 80;  // microseconds, typical of a Linux sleep
  Machine m(backend);
  for (int i = 0; i < 1000; ++i) Delay(m, 3);
  // Without the carry 1000 waits would last 3.08 s; with it only the last
  // wait's lateness remains.
  EXPECT_LE(backend.now_micros, 3'000'000u + 80);
  EXPECT_GE(backend.now_micros, 3'000'000u);
}

TEST(Speaker, ALongStallIsNotCarriedIntoManyWaits) {
  LateSleeper backend;
  backend.lateness = 5'000'000;  // one sleep woke five seconds late
  Machine m(backend);
  Delay(m, 3);
  backend.lateness = 0;
  const uint64_t before = backend.now_micros;
  for (int i = 0; i < 100; ++i) Delay(m, 3);
  EXPECT_GE(backend.now_micros - before, 300'000u - 20'000u);
}

// A beep, a longer tone and a run of short waits, as a stage sounds them.
std::vector<ToneRecord> TonesOfAPhrase(HeadlessBackend& backend) {
  Machine m(backend);
  StartTone(m, 1100);
  Delay(m, 50);
  StopTone(m);
  for (int i = 0; i < 40; ++i) Delay(m, 3);
  StartTone(m, 450);
  Delay(m, 100);
  StopTone(m);
  Delay(m, 245);
  StartTone(m, 300);
  Delay(m, 7);
  StopTone(m);
  return backend.tones;
}

bool SameTones(const std::vector<ToneRecord>& a, const std::vector<ToneRecord>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].start_micros != b[i].start_micros || a[i].hz != b[i].hz ||
        a[i].length_micros != b[i].length_micros) {
      return false;
    }
  }
  return true;
}

// A thread that wakes late from every sleep, by less than the schedule's
// slack, stamps every tone exactly where a punctual one does: its lateness
// never reaches the speaker, and the waits do not add up. A backend that
// plays at a larger latency (the page) allows a larger slack.
TEST(Schedule, LateWakeUpsMoveNoStamp) {
  HeadlessBackend punctual;
  const std::vector<ToneRecord> expected = TonesOfAPhrase(punctual);
  struct Case {
    uint64_t slack, late;
  };
  for (const Case c : std::vector<Case>{{kScheduleSlackMicros, 1},
                                        {kScheduleSlackMicros, 2'500},
                                        {kScheduleSlackMicros, 7'000},
                                        {kScheduleSlackMicros, kScheduleSlackMicros},
                                        {150'000, 120'000},
                                        {150'000, 150'000}}) {
    const uint64_t late = c.late;
    SCOPED_TRACE(late);
    HeadlessBackend backend;
    backend.schedule_slack_micros = c.slack;
    backend.late_wake_micros = late;
    EXPECT_TRUE(SameTones(TonesOfAPhrase(backend), expected));
    EXPECT_EQ(backend.schedule_moves, 0u);
    // The clock ends no later than one late wake after the schedule.
    EXPECT_EQ(backend.now_micros, punctual.now_micros + late);
  }
}

// Further behind than the slack (a stalled machine), the schedule gives up
// the rhythm and moves up to the clock, says so, and runs on from there: the
// waits after it are whole again rather than cut short to catch up.
TEST(Schedule, FarBehindTheScheduleMovesUpToTheClock) {
  HeadlessBackend backend;
  backend.late_wake_micros = kScheduleSlackMicros + 1;
  Machine m(backend);
  StartTone(m, 1100);
  Delay(m, 50);
  StopTone(m);
  ASSERT_EQ(backend.tones.size(), 1u);
  EXPECT_EQ(backend.schedule_moves, 1u);
  // The stop is stamped when the thread got there, so the tone is longer by
  // the stall, not cut.
  EXPECT_EQ(backend.tones[0].length_micros, 50'000 + kScheduleSlackMicros + 1);
}

// Whatever follows a wait for a key is stamped from the moment the key came,
// however long ago the last wait ended.
TEST(Schedule, AfterAKeyTheScheduleStartsAtTheClock) {
  HeadlessBackend backend;
  backend.PressKey('i', 2'000'000);
  Machine m(backend);
  StartTone(m, 600);
  Delay(m, 50);
  StopTone(m);
  EXPECT_EQ(ReadKey(m), 'i');
  StartTone(m, 1300);
  Delay(m, 50);
  StopTone(m);
  ASSERT_EQ(backend.tones.size(), 2u);
  EXPECT_EQ(backend.tones[1].start_micros, 2'000'000u);
  EXPECT_EQ(backend.tones[1].length_micros, 50'000u);
  EXPECT_EQ(backend.schedule_moves, 0u);
}

}  // namespace
}  // namespace kalmir
