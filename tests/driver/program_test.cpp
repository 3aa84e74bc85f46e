#include "driver/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/runtime/console.h"
#include "platform/graphics/graphics.h"
#include "stages/stage_fixture.h"

namespace kalmir {
namespace {

using testing::kMs;
using testing::StageFixture;

TimeOfDay At(int hour, int minute, int second = 0) {
  return TimeOfDay{static_cast<uint16_t>(hour), static_cast<uint16_t>(minute),
                   static_cast<uint16_t>(second), 0};
}

TEST(EndTimePassed, OnlyLaterMinutesOfTheEndHourPass) {
  struct Case {
    TimeOfDay now;
    uint16_t end_hour, end_minute;
    bool passed;
  };
  // clang-format off
  const Case cases[] = {
      {At(10, 24, 59), 10, 25, false},
      {At(10, 25, 59), 10, 25, false},  // equal is not enough
      {At(10, 26, 0), 10, 25, true},
      {At(10, 59, 59), 10, 25, true},
      {At(11, 0, 0), 10, 25, false},  // another hour never passes
      {At(11, 30, 0), 10, 25, false},
      {At(10, 59, 59), 10, 59, false},  // minute 59: never
      {At(11, 0, 0), 10, 59, false},
      {At(0, 1, 0), 0, 0, true},  // the hour after midnight
      {At(23, 59, 0), 0, 0, false},
      {At(23, 59, 0), 23, 58, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(EndTimePassed(c.now, c.end_hour, c.end_minute), c.passed)
        << c.now.hour << ":" << c.now.minute << " against " << c.end_hour << ":" << c.end_minute;
  }
}

TEST(AdjustAfterCycle, StepDelayStopsAt21AndToneHzFallsByTenThenTwoWrapping) {
  struct Case {
    int16_t step_delay, tone_hz, next_step_delay, next_tone_hz;
  };
  const Case cases[] = {
      {0, 1039, 3, 1029}, {18, 250, 21, 240}, {21, 201, 21, 191},
      {21, 200, 21, 198}, {20, 0, 20, -2},    {21, -32767, 21, 32767},
  };
  for (const Case& c : cases) {
    SessionRunState run;
    run.StepDelay = c.step_delay;
    run.ToneHz = c.tone_hz;
    AdjustAfterCycle(run);
    EXPECT_EQ(run.StepDelay, c.next_step_delay) << c.step_delay;
    EXPECT_EQ(run.ToneHz, c.next_tone_hz) << c.tone_hz;
  }
}

// Seventeen cycles of a long Stage 1: the first and last tone of each cycle.
TEST(Stage1, PitchAndStepDelayOverSeventeenCycles) {
  StageFixture f;
  SessionRunState run;
  struct Expected {
    int cycle;
    int16_t step_delay, first, last;
  };
  const Expected table[] = {
      {1, 0, 1100, 1040}, {2, 3, 1029, 969},  {3, 6, 958, 898},   {8, 21, 603, 543},
      {12, 21, 319, 259}, {13, 21, 248, 188}, {14, 21, 185, 125}, {15, 21, 122, 62},
      {16, 21, 59, -1},   {17, 21, -4, -64},
  };
  const Expected* next = table;
  for (int cycle = 1; cycle <= 17; ++cycle) {
    const size_t first_tone = f.backend.tones.size();
    const int16_t step_delay = run.StepDelay;
    InductionCycle(f.m, run);
    const int16_t last = Wrap16(run.ToneHz + 1);
    if (next != std::end(table) && next->cycle == cycle) {
      EXPECT_EQ(step_delay, next->step_delay) << "cycle " << cycle;
      ASSERT_GT(f.backend.tones.size(), first_tone);
      EXPECT_EQ(f.backend.tones[first_tone].hz, static_cast<uint16_t>(next->first))
          << "cycle " << cycle;
      EXPECT_EQ(last, next->last) << "cycle " << cycle;
      ++next;
    }
    AdjustAfterCycle(run);
  }
  EXPECT_EQ(next, std::end(table));
  // 61 tones in each of the first 15 cycles, 41 audible and one at "-1" Hz in
  // the 16th, all 61 negative ones in the 17th.
  EXPECT_EQ(f.backend.tones.size(), 15u * 61 + 42 + 61);
}

// Stage 1 from a time of day to its end time, with a key perhaps pressed. The
// cycles last 3.05, 14.945, 26.84, 38.735, 50.63 s...: they end 3.05, 17.995,
// 44.835, 83.57 and 134.2 s after the start.
struct Stage1Case {
  const char* name;
  TimeOfDay start;
  uint16_t end_hour, end_minute;
  std::optional<uint64_t> key_at_ms;
  int cycles;
};
class Stage1Loop : public ::testing::TestWithParam<Stage1Case> {};

TEST_P(Stage1Loop, EndsAfterTheCycleInWhichTheEndTimeOrAKeyCame) {
  const Stage1Case& c = GetParam();
  StageFixture f;
  f.backend.SetTimeOfDay(c.start.hour, c.start.minute, c.start.second);
  if (c.key_at_ms) f.backend.PressKey('x', *c.key_at_ms * kMs);
  SessionClock clock;
  clock.Stage1EndHour = c.end_hour;
  clock.Stage1EndMinute = c.end_minute;
  SessionRunState run;
  RunStage1(f.m, run, clock);

  const uint64_t ends_ms[] = {0, 3050, 17995, 44835, 83570, 134200, 196725};
  EXPECT_EQ(f.backend.tones.size(), 61u * c.cycles);
  EXPECT_EQ(f.backend.now_micros, ends_ms[c.cycles] * kMs);
  // The key was looked at, not read.
  EXPECT_EQ(f.m.keys.bytes.size(), c.key_at_ms ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Stage1Loop,
    ::testing::Values(
        Stage1Case{"FirstTestInTheNextMinute", At(10, 24, 0), 10, 25, std::nullopt, 5},
        Stage1Case{"EndMinuteAlmostOver", At(10, 25, 50), 10, 25, std::nullopt, 2},
        Stage1Case{"EndHourZero", At(23, 59, 30), 0, 0, std::nullopt, 5},
        Stage1Case{"AlwaysOneCycleAfterTheEnd", At(10, 30, 0), 10, 25, std::nullopt, 1},
        Stage1Case{"MinuteFiftyNineEndsOnlyOnAKey", At(10, 58, 0), 10, 59, 100'000, 5},
        Stage1Case{"EndHourGoneEndsOnAKey", At(11, 20, 0), 10, 25, 10'000, 2},
        Stage1Case{"KeyAlreadyWaitingMeansNoCycle", At(10, 24, 0), 10, 25, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A template of `count` phrases, all "ABCDE": each held 500 ms and zoomed 500 ms.
SessionTemplate FivesTemplate(int16_t count) {
  SessionTemplate t;
  t.PhraseCount = count;
  for (PhraseSlot& slot : t.Phrases) {
    slot.length = 5;
    std::copy_n("ABCDE", 5, slot.chars.begin());
  }
  return t;
}

struct Stage2Case {
  const char* name;
  int16_t phrase_count;
  TimeOfDay start;
  uint16_t end_hour, end_minute;
  bool key_waiting;
  uint64_t elapsed_ms;
};
class Stage2Loop : public ::testing::TestWithParam<Stage2Case> {};

TEST_P(Stage2Loop, PassesUntilTheEndTimeOrAKeyAfterAPass) {
  const Stage2Case& c = GetParam();
  StageFixture f;
  f.backend.SetTimeOfDay(c.start.hour, c.start.minute, c.start.second);
  if (c.key_waiting) f.backend.PressKey('x');
  SessionClock clock;
  clock.SessionEndHour = c.end_hour;
  clock.SessionEndMinute = c.end_minute;
  RunStage2(f.m, FivesTemplate(c.phrase_count), clock);

  EXPECT_EQ(f.backend.now_micros, c.elapsed_ms * kMs);
  EXPECT_EQ(f.m.keys.bytes.size(), c.key_waiting ? 1u : 0u);
  EXPECT_TRUE(testing::AllClear(f.pixels()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Stage2Loop,
    ::testing::Values(
        // Three phrases, 3 s a pass: the pass ending at 10:26:00 is the last.
        Stage2Case{"ClockEndsIt", 3, At(10, 25, 0), 10, 25, false, 60'000},
        Stage2Case{"EndAlreadyPassedInThisHour", 3, At(10, 40, 0), 10, 25, false, 3'000},
        Stage2Case{"KeyWaitingMeansOnePass", 3, At(10, 0, 0), 10, 59, true, 3'000},
        Stage2Case{"OnePhrase", 1, At(10, 0, 0), 10, 59, true, 1'000},
        Stage2Case{"DamagedCountCutToTenSlots", 300, At(10, 0, 0), 10, 59, true, 10'000},
        // No phrase at all: only the clock or a key ends the stage.
        Stage2Case{"NoPhraseEndsOnTheClock", 0, At(10, 25, 0), 10, 25, false, 60'000},
        Stage2Case{"NegativeCountEndsOnAKey", -3, At(10, 0, 0), 10, 59, true, 100}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The whole graphics half -----------------------------------------------

struct GraphicsHalf {
  GraphicsHalf() {
    backend.SetTimeOfDay(10, 0);
    session = FivesTemplate(3);
    clock.Stage1EndHour = 10;
    clock.Stage1EndMinute = 0;
    clock.SessionEndHour = 10;
    clock.SessionEndMinute = 59;  // Stage 2 ends only on a key
  }
  int Run() { return RunGraphicsStages(m, session, clock); }

  HeadlessBackend backend;
  Machine m{backend};
  SessionTemplate session;
  SessionClock clock;
};

size_t CountTones(const HeadlessBackend& b, uint16_t hz) {
  return std::count_if(b.tones.begin(), b.tones.end(),
                       [&](const ToneRecord& t) { return t.hz == hz; });
}

TEST(GraphicsStages, KeyTypedAheadSkipsStage1AndEndsStage2AfterOnePass) {
  GraphicsHalf s;
  s.backend.PressKey('x');
  EXPECT_EQ(s.Run(), kExitDone);

  // Interim 21.9 s, one pass of three phrases 3 s, Terminate 26.5 s.
  EXPECT_EQ(s.backend.now_micros, (21900 + 3000 + 26500) * kMs);
  EXPECT_EQ(CountTones(s.backend, 1100), 0u);
  EXPECT_EQ(CountTones(s.backend, 450), 3u);
  ASSERT_FALSE(s.backend.tones.empty());
  EXPECT_EQ(s.backend.tones.back().hz, 1000);
  EXPECT_FALSE(s.m.graphics.open);
  EXPECT_TRUE(KeyPressed(s.m));  // still waiting when the program ends
}

TEST(GraphicsStages, KeyDuringACycleLetsItFinishThenOnePass) {
  GraphicsHalf s;
  s.clock.Stage1EndMinute = 59;
  s.backend.PressKey('x', 1000 * kMs);  // during the first cycle
  EXPECT_EQ(s.Run(), kExitDone);
  EXPECT_EQ(s.backend.now_micros, (3050 + 21900 + 3000 + 26500) * kMs);
  EXPECT_EQ(s.m.keys.bytes.size(), 1u);
}

TEST(GraphicsStages, ClockEndsBothStages) {
  GraphicsHalf s;
  s.clock.Stage1EndMinute = 1;  // first test from 10:02: after the 5th cycle (134.2 s)
  s.clock.SessionEndHour = 10;
  s.clock.SessionEndMinute = 4;  // passes of 3 s from 156.1 s; 10:05:00 is 300 s
  EXPECT_EQ(s.Run(), kExitDone);
  EXPECT_EQ(CountTones(s.backend, 450), 3u);
  // Stage 2 ends with the 48th pass, which ends at 10:05:00.1 (300.1 s).
  EXPECT_EQ(s.backend.now_micros, (300100 + 26500) * kMs);
}

TEST(GraphicsStages, NoSurfaceMeansExitOneAndNothingWritten) {
  GraphicsHalf s;
  s.backend.adapter = Adapter::kNone;
  const CellGrid text_before = s.m.text.cells;
  EXPECT_EQ(s.Run(), kExitNoGraphics);
  EXPECT_EQ(s.m.text.cells, text_before);
  EXPECT_TRUE(s.backend.tones.empty());
  EXPECT_EQ(s.backend.now_micros, 0u);
  EXPECT_EQ(s.backend.shown_pixels, nullptr);
}

TEST(GraphicsStages, CtrlBreakActsAsAKeyAndIsActedOnAfterClosing) {
  GraphicsHalf s;
  s.clock.Stage1EndMinute = 59;
  s.backend.PressBreak(1000 * kMs);
  try {
    s.Run();
    FAIL() << "the Ctrl-Break was not acted on";
  } catch (const EarlyExit& exit) {
    EXPECT_EQ(exit.exit_code, kExitCtrlBreak);
  }
  // The session ran through: one cycle, Interim, one pass, Terminate.
  EXPECT_EQ(s.backend.now_micros, (3050 + 21900 + 3000 + 26500) * kMs);
  EXPECT_EQ(s.backend.tones.back().hz, 1000);
  EXPECT_FALSE(s.m.graphics.open);
  const std::string screen(s.m.text.cells.begin(), s.m.text.cells.end());
  EXPECT_NE(screen.find('^'), std::string::npos);
}

// --- The program -------------------------------------------------------------

// The keys of the text half: Enter on both pages, a new template of one
// phrase, not stored, and a Stage 1 Time of 2 and a Total Session Time of 4
// minutes.
void TypeQuery(HeadlessBackend& backend) {
  backend.TypeText("\r\r");
  backend.TypeText("Icalm\r\rN");
  backend.TypeText("0.02\r0.04\r");
}

TEST(RunProgram, ExitCodes) {
  {
    HeadlessBackend backend;
    backend.adapter = Adapter::kNone;
    TypeQuery(backend);
    EXPECT_EQ(RunProgram(backend), kExitNoGraphics);
  }
  {
    HeadlessBackend backend;
    TypeQuery(backend);
    backend.PressKey(' ');
    EXPECT_EQ(RunProgram(backend), kExitDone);
  }
  {
    HeadlessBackend backend;
    TypeQuery(backend);
    backend.PressBreak(10'000 * kMs);
    EXPECT_EQ(RunProgram(backend), kExitCtrlBreak);
  }
  {
    // A Ctrl-Break in text mode is acted on at the first key read.
    HeadlessBackend backend;
    backend.PressBreak();
    TypeQuery(backend);
    EXPECT_EQ(RunProgram(backend), kExitCtrlBreak);
    EXPECT_EQ(backend.shown_pixels, nullptr);
  }
  {
    // The window closed: the session is left at once.
    HeadlessBackend backend;
    TypeQuery(backend);
    backend.CloseWindow(10'000 * kMs);
    EXPECT_EQ(RunProgram(backend), kExitCtrlBreak);
    EXPECT_NE(backend.tones.back().hz, 1000);
  }
}

TEST(RunProgram, AWholeSessionEndsByTheClock) {
  HeadlessBackend backend;
  backend.SetTimeOfDay(9, 30);
  TypeQuery(backend);
  EXPECT_EQ(RunProgram(backend), kExitDone);
  EXPECT_EQ(backend.tones.back().hz, 1000);
  EXPECT_EQ(backend.tones.back().length_micros, 500 * kMs);
  EXPECT_EQ(std::count_if(backend.tones.begin(), backend.tones.end(),
                          [](const ToneRecord& t) { return t.hz == 450; }),
            3);
  EXPECT_EQ(backend.pending_input(), 0u);
}

}  // namespace
}  // namespace kalmir
