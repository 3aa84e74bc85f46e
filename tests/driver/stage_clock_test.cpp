/*
 * Tests how a typed HH.MM line becomes a StageDuration, how Stage 1 and session end times are
 * derived from a start time, and how EnterStageTimes takes both times on the QueryForm. SplitHhMm
 * is checked on its own, with accepted and refused lines. SetStage1End reads the clock into the
 * SessionClock's start fields and computes the Stage 1 end from them, and SetSessionEnd then adds
 * its duration to that stored start. The EnterStageTimes tests type lines ahead on a headless
 * backend, then check the resulting clock, the tones and the screen cells.
 */
#include "driver/stage_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/pages.h"
#include "text_cells.h"
#include "platform/runtime/console.h"
#include "platform/backends/headless/headless_backend.h"

namespace kalmir {
namespace {

using test::Attributes;
using test::CellText;
using test::Same;

// One minute in microseconds, the unit the backend's typing times take.
constexpr uint64_t kMinute = 60'000'000;

// A typed line and the hours and minutes it must split into.
struct Split {
  const char* typed;
  int hours, minutes;
};

// Minutes are the first two fraction digits as typed, so "1.5" gives 50 minutes, and an exponent
// moves the point first: "1.2345E2" is 123.45, hence 123 hours and 45 minutes.
TEST(SplitHhMmTest, AcceptedLinesSplitOnTheTypedDigits) {
  const Split cases[] = {
      {"1.30", 1, 30},
      {"1.3", 1, 30},
      {"1.5", 1, 50},
      {"0.75", 0, 75},
      {"2", 2, 0},
      {"1.05", 1, 5},
      {"1.305", 1, 30},  // later digits are dropped, never rounded
      {"1.309", 1, 30},
      {"0.29", 0, 29},  // 0.29 is below 29/100 as a binary fraction
      {"0.57", 0, 57},
      {"1.5E1", 15, 0},
      {"  0.45", 0, 45},
      {"  1.30", 1, 30},
      {"+1.30", 1, 30},
      {"00001.30", 1, 30},
      {"0", 0, 0},
      {"0.00", 0, 0},
      {"1.2345E2", 123, 45},
      {"1.2345e+2", 123, 45},
      {"15E-1", 1, 50},
      {"1E-3", 0, 0},
      {"5E-2", 0, 5},
      {"123456789E-7", 12, 34},
      {"1E2", 100, 0},
      {"1E0002", 100, 0},  // leading zeros of the exponent
      {"0E63", 0, 0},
      {"0E-63", 0, 0},
      {"1E-63", 0, 0},
      {"1E-62", 0, 0},
      {"3.2767E4", 32767, 0},
      {"32767.99", 32767, 99},
      {"0.0000000000000000000000000000000000000000000000000000000000001E60", 0, 10},
      {"-0", 0, 0},  // zero, not a negative time
      {"-0.00", 0, 0},
      {"-0E9", 0, 0},
  };
  // Every line here must parse; a failed parse stops this case before its fields are read.
  for (const Split& c : cases) {
    const std::optional<StageDuration> d = SplitHhMm(c.typed);
    ASSERT_TRUE(d.has_value()) << '"' << c.typed << '"';
    EXPECT_EQ(d->Hours, c.hours) << '"' << c.typed << '"';
    EXPECT_EQ(d->Minutes, c.minutes) << '"' << c.typed << '"';
  }
}

// Refusals cover stray characters, a missing digit on either side of the point, an exponent beyond
// 63 either way, more than 32767 hours, and any negative value other than zero.
TEST(SplitHhMmTest, RefusedLines) {
  const char* cases[] = {
      "",        "   ",
      "1,30",    "1.",
      ".5",      "+.5",
      "- 1",     "1.30 ",
      "1h30",    "1E",
      "1E+",     "E1",
      "1.5.",    "+-1",
      "1 .5",    "\t1",
      "1e 2",    "--1",
      "1.30\r",  "0x10",
      "1.5E1.0", "1E64",
      "1E-64",   "0E64",
      "0E-64",   "1E99999999999999999999",
      "32768",   "3.2768E4",
      "1E63",    "99999999999999999999",  // too many hours
      "-1",      "-0.01",
      "-1E-3",   "-1.30",  // negative times
  };
  for (const char* typed : cases) {
    EXPECT_FALSE(SplitHhMm(typed).has_value()) << '"' << typed << '"';
  }
}

// A start time, a duration and the wall-clock end it must give.
struct EndCase {
  int start_hour, start_minute;
  int hours, minutes;
  int end_hour, end_minute;
};

// From 0:00, 32767 hours leave 7 hours after whole days (32767 - 1365 × 24), and 99 more minutes
// give 8:39.
TEST(StageClockTest, EndTimesCarryMinutesAndWrapAtMidnight) {
  const EndCase cases[] = {
      {22, 50, 1, 30, 0, 20},                           // past midnight
      {10, 0, 0, 75, 11, 15},                           // 75 minutes carry
      {23, 40, 0, 30, 0, 10},   {10, 0, 25, 0, 11, 0},  // a day and an hour
      {10, 0, 0, 0, 10, 0},                             // the start itself
      {23, 59, 0, 99, 1, 38},                           // the largest carry
      {0, 0, 32767, 99, 8, 39},                         // the largest duration
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.start_hour << ":" << c.start_minute << " + " << c.hours << "." << c.minutes);
    HeadlessBackend backend;
    Machine m{backend};
    // Seconds 59 and hundredths 99 are set so a start recorded with rounding would show up as the
    // next minute.
    backend.SetTimeOfDay(c.start_hour, c.start_minute, 59, 99);
    SessionClock clock;
    SetStage1End(m, clock, int16_t(c.hours), int16_t(c.minutes));
    EXPECT_EQ(clock.StartHour, c.start_hour);
    EXPECT_EQ(clock.StartMinute, c.start_minute);
    EXPECT_EQ(clock.Stage1EndHour, c.end_hour);
    EXPECT_EQ(clock.Stage1EndMinute, c.end_minute);
    // The same sum through SetSessionEnd, from a start placed by hand, must give the same end.
    SessionClock session;
    session.StartHour = uint16_t(c.start_hour);
    session.StartMinute = uint16_t(c.start_minute);
    SetSessionEnd(session, int16_t(c.hours), int16_t(c.minutes));
    EXPECT_EQ(session.SessionEndHour, c.end_hour);
    EXPECT_EQ(session.SessionEndMinute, c.end_minute);
  }
}

// The clock moves to 17:45 before SetSessionEnd, yet the end is 9:10 plus one hour, showing only
// the stored start is used.
TEST(StageClockTest, SessionEndCountsFromTheStoredStartWithoutReadingTheClock) {
  HeadlessBackend backend;
  Machine m{backend};
  backend.SetTimeOfDay(9, 10);
  SessionClock clock;
  SetStage1End(m, clock, 0, 20);
  backend.SetTimeOfDay(17, 45);
  SetSessionEnd(clock, 1, 0);
  EXPECT_EQ(clock.SessionEndHour, 10);
  EXPECT_EQ(clock.SessionEndMinute, 10);
  EXPECT_EQ(clock.Stage1EndHour, 9);
  EXPECT_EQ(clock.Stage1EndMinute, 30);
}

struct EnterStageTimesTest : ::testing::Test {
  HeadlessBackend backend;
  Machine m{backend};
  SessionClock clock;

  // The entry fields sit on the QueryForm, so it is shown before any time is typed.
  EnterStageTimesTest() { ShowPage(m, QueryForm); }

  std::vector<int> Pitches() const {
    std::vector<int> p;
    for (const ToneRecord& t : backend.tones) {
      p.push_back(t.hz);
      // Every feedback tone in these tests lasts 50 ms.
      EXPECT_EQ(t.length_micros, 50'000u) << t.hz;
    }
    return p;
  }
  std::string Row(int row, int first, int count) const {
    return CellText(m.text.cells, row, first, count);
  }
};

// The start is taken when the Stage 1 Time is accepted, 22:52, so 1.30 ends Stage 1 at 0:22 and
// 2.15 ends the session at 1:07, even though the second line comes three minutes later.
TEST_F(EnterStageTimesTest, WorkedExample) {
  backend.SetTimeOfDay(22, 50, 40);
  backend.TypeText("1.30\r", 2 * kMinute);  // accepted at 22:52:40
  backend.TypeText("2.15\r", 5 * kMinute);  // typed later: still from 22:52
  EnterStageTimes(m, clock);
  EXPECT_EQ(clock.StartHour, 22);
  EXPECT_EQ(clock.StartMinute, 52);
  EXPECT_EQ(clock.Stage1EndHour, 0);
  EXPECT_EQ(clock.Stage1EndMinute, 22);
  EXPECT_EQ(clock.SessionEndHour, 1);
  EXPECT_EQ(clock.SessionEndMinute, 7);
  EXPECT_EQ(Pitches(), (std::vector<int>{567, 765}));
  EXPECT_EQ(Row(8, 26, 4), "1.30");
  EXPECT_EQ(Row(8, 71, 4), "2.15");
  // The first label is dark again, the second stays lit.
  EXPECT_EQ(Attributes(m.text.cells, 8, 3, 24), Same(7, 3, 24));
  EXPECT_EQ(Attributes(m.text.cells, 8, 40, 69), Same(15, 40, 69));
}

// A refused Stage 1 Time sounds 150 Hz and is asked again; 0.75 from 10:00 ends Stage 1 at 11:15,
// and 1 ends the session at 11:00.
TEST_F(EnterStageTimesTest, RefusedStage1TimeShowsTheFormatAndAsksAgain) {
  backend.SetTimeOfDay(10, 0);
  backend.TypeText("1.30 x\r", 1);
  backend.TypeText("0.75\r", 2);
  backend.TypeText("1\r", 3);
  EnterStageTimes(m, clock);
  EXPECT_EQ(Pitches(), (std::vector<int>{567, 150, 567, 765}));
  // The later attempt is echoed over the refused one, whose tail stays.
  EXPECT_EQ(Row(8, 26, 6), "0.75 x");
  // The message went when the time was accepted.
  EXPECT_EQ(Row(9, 3, 69), std::string(69, ' '));
  EXPECT_EQ(Attributes(m.text.cells, 9, 3, 76), Same(7, 3, 76));
  EXPECT_EQ(clock.Stage1EndHour, 11);
  EXPECT_EQ(clock.Stage1EndMinute, 15);
  EXPECT_EQ(clock.SessionEndHour, 11);
  EXPECT_EQ(clock.SessionEndMinute, 0);
}

// An empty line and "1,30" are each refused with 100 Hz; 30 minutes from 23:40 ends Stage 1 at
// 0:10, and the accepted "  1.30" ends the session at 1:10.
TEST_F(EnterStageTimesTest, RefusedSessionTimeLeavesTheFormatMessageShown) {
  backend.SetTimeOfDay(23, 40);
  backend.TypeText("0.30\r", 1);
  backend.TypeText("\r", 2);
  backend.TypeText("1,30\r", 3);
  backend.TypeText("  1.30\r", 4);
  EnterStageTimes(m, clock);
  EXPECT_EQ(Pitches(), (std::vector<int>{567, 765, 100, 765, 100, 765}));
  EXPECT_EQ(Row(9, 3, 43), "Format is HH.MM. HH =  Hours, MM = minutes.");
  // Highlighted over columns 3 to 43 only: the last two characters are not.
  EXPECT_EQ(Attributes(m.text.cells, 9, 3, 43), Same(15, 3, 43));
  EXPECT_EQ(Attributes(m.text.cells, 9, 44, 45), Same(7, 44, 45));
  EXPECT_EQ(clock.Stage1EndHour, 0);
  EXPECT_EQ(clock.Stage1EndMinute, 10);
  EXPECT_EQ(clock.SessionEndHour, 1);
  EXPECT_EQ(clock.SessionEndMinute, 10);
}

// "-0" is accepted as zero, so Stage 1 ends at the 8:00 start; 40000 hours is over the 32767
// limit, so the session field refuses it before 0.05 gives 8:05.
TEST_F(EnterStageTimesTest, NegativeTimeIsRefusedLikeAnyOtherFormatError) {
  backend.SetTimeOfDay(8, 0);
  backend.TypeText("-1.30\r", 1);
  backend.TypeText("-0\r", 2);
  backend.TypeText("40000\r", 3);
  backend.TypeText("0.05\r", 4);
  EnterStageTimes(m, clock);
  EXPECT_EQ(Pitches(), (std::vector<int>{567, 150, 567, 765, 100, 765}));
  EXPECT_EQ(clock.Stage1EndHour, 8);
  EXPECT_EQ(clock.Stage1EndMinute, 0);
  EXPECT_EQ(clock.SessionEndHour, 8);
  EXPECT_EQ(clock.SessionEndMinute, 5);
}

}  // namespace
}  // namespace kalmir
