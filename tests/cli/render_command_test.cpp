/*
 * Tests the render subcommand through RunCommandLine. A table of argument lists checks each exit
 * code, the start of stderr and which file, if any, the run leaves in a temporary directory.
 * Further tests cover outputs that are not regular files, the two report lines, PlanRender's stage
 * timings and DescribeRenderPlan's wording, and the ParseClockTime and ParseDuration readers.
 * Every table run gets the quick session's options unless the case gives or drops them, so each
 * succeeding case writes only a short file.
 */
#include "cli/render_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "render/render_plan.h"
#include "store/template_test_support.h"

namespace kalmir {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// In a case's arguments, the value of an option of the quick session that the
// case leaves out altogether.
const std::string kLeftOut = "<left out>";

struct Ran {
  int code = 0;
  std::string err;
};

// Runs "kalmir render" with args on empty stdin. The callback records a failure if a session
// starts, and stdout must stay empty because render reports only on stderr.
Ran Render(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"kalmir", "render"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::istringstream in;
  std::ostringstream out, err;
  Ran ran;
  ran.code = RunCommandLine(argv, in, out, err, [](const SessionOptions&) {
    ADD_FAILURE() << "render started a session";
    return 0;
  });
  EXPECT_EQ(out.str(), "");
  ran.err = err.str();
  return ran;
}

// The names are sorted so that comparing them with an expected list does not depend on the order
// the directory iterator yields.
std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// All cases share one directory. After each case it must hold the three inputs plus at most the
// one file the case expects, so a failing render that leaves a partial output behind is caught.
TEST(RenderCommand, ArgumentsGiveTheirExitCodeAndFirstLine) {
  TempDir dir;
  // empty.tpl holds a template with no phrase, for the case that must be refused with "holds no
  // phrase".
  WriteFileBytes(dir / "calm.tpl", HandRecord("Calm", {"Relax now", "Breathe"}));
  WriteFileBytes(dir / "empty.tpl", HandRecord("Empty", {}));
  {
    // two.txt is in the text form that export writes and holds two templates, so --phrases without
    // --name cannot choose between them.
    std::ofstream text(dir / "two.txt");
    text << "kalmir templates 1\ntemplate \"A\"\n  \"one\"\ntemplate \"B\"\n  \"two\"\n";
  }
  // The trailing slash lets each case append a bare file name.
  const std::string in = dir.path.string() + "/";
  // A short session: a key at once, Stage 2 one pass, Terminate.
  const std::vector<std::string> quick = {"--stage1", "0.00",  "--total",     "0.01",
                                          "--start",  "12:00", "--key-after", "0s",
                                          "--size",   "64x48", "--fps",       "5"};
  // first_line is checked only as a prefix, so messages may run on. An empty written means the
  // case must leave no new file.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string first_line;  // of stderr; its start
    std::string written;     // the file left behind, if any
  };
  // In the cases that give --stage1 0.59, minute 59 is never seen to pass, so the plan needs
  // --key-after. Dropping it with kLeftOut makes the run fail, while keeping the quick 0s value
  // lets e.flac render.
  const Case cases[] = {
      {{"--phrase", "Relax", "-o", in + "a.flac"}, 0, "", "a.flac"},
      {{"--template", in + "calm.tpl", "--name", "Calm", "-o", in + "b.wav"}, 0, "", "b.wav"},
      {{"--phrases", in + "two.txt", "--name", "B", "-o", in + "c.mkv"}, 0, "", "c.mkv"},
      {{"--template", in + "missing.tpl", "--name", "Calm", "-o", in + "d.mkv"},
       2,
       "kalmir render: cannot open " + in + "missing.tpl",
       ""},
      {{"--template", in + "calm.tpl", "--name", "Nope", "-o", in + "d.mkv"},
       2,
       "kalmir render: no template named \"Nope\" in " + in + "calm.tpl",
       ""},
      {{"--template", in + "empty.tpl", "--name", "Empty", "-o", in + "d.mkv"},
       2,
       "kalmir render: the template holds no phrase",
       ""},
      {{"--template", in + "calm.tpl", "-o", in + "d.mkv"},
       2,
       "kalmir render: --template needs --name",
       ""},
      {{"--phrases", in + "two.txt", "-o", in + "d.mkv"},
       2,
       "kalmir render: " + in + "two.txt holds 2 templates; choose one with --name",
       ""},
      {{"-o", in + "d.mkv"},
       2,
       "kalmir render: give the phrases by one of --template, --phrases or --phrase",
       ""},
      {{"--phrase",
        "\xc3\x9cn\xc3\xaf"
        "code\xe2\x82\xac",
        "-o", in + "d.mkv"},
       2,
       "kalmir render: --phrase '\xc3\x9cn\xc3\xaf"
       "code\xe2\x82\xac': \"\xe2\x82\xac\" (U+20AC) is "
       "not a code page 437 character",
       ""},
      {{"--template", in + "two.txt", "--name", "A", "-o", in + "d.mkv"},
       2,
       "kalmir render: " + in +
           "two.txt is a template text, as export writes it, not a template "
           "file; give it with --phrases",
       ""},
      {{"--phrase", std::string(41, 'x'), "-o", in + "d.mkv"},
       2,
       "kalmir render: --phrase '" + std::string(41, 'x') + "' is longer than 40",
       ""},
      {{"--phrase", "R", "--stage1", "1.2.3", "-o", in + "d.mkv"},
       2,
       "kalmir render: --stage1 '1.2.3': the format is HH.MM",
       ""},
      {{"--phrase", "R", "--total", "-1", "-o", in + "d.mkv"},
       2,
       "kalmir render: --total '-1': the format is HH.MM",
       ""},
      {{"--phrase", "R", "--start", "24:00", "-o", in + "d.mkv"},
       2,
       "kalmir render: --start '24:00': give HH:MM or HH:MM:SS",
       ""},
      {{"--phrase", "R", "--key-after", "soon", "-o", in + "d.mkv"},
       2,
       "kalmir render: --key-after 'soon'",
       ""},
      {{"--phrase", "R", "--stage1", "0.59", "--key-after", kLeftOut, "-o", in + "d.mkv"},
       2,
       "kalmir render: --stage1 ends at minute 59, which a session never sees pass; give "
       "--key-after",
       ""},
      {{"--phrase", "R", "--start", "12:30", "--total", "1.29", "--key-after", kLeftOut, "-o",
        in + "d.mkv"},
       2,
       "kalmir render: --total ends at minute 59",
       ""},
      {{"--phrase", "R", "--stage1", "0.59", "--total", "0.59", "-o", in + "e.flac"},
       0,
       "",
       "e.flac"},
      {{"--phrase", "R", "-o", in + "d.avi"}, 2, "kalmir render: unknown output type", ""},
      {{"--phrase", "R", "-o", in + "d"}, 2, "kalmir render: unknown output type", ""},
      {{"--phrase", "R", "-o", in + "no/such/dir/d.mkv"},
       2,
       "kalmir render: cannot write " + in + "no/such/dir/d.mkv",
       ""},
      {{"--phrase", "R", "--size", "101x75", "-o", in + "d.mkv"},
       2,
       "kalmir render: --size '101x75'",
       ""},
      {{"--phrase", "R", "--fps", "0", "-o", in + "d.mkv"}, 2, "kalmir render: --fps '0'", ""},
      // Numbers are decimal: a leading 0 is not octal, a sign is not a number.
      {{"--phrase", "R", "--fps", "0x10", "-o", in + "d.mkv"},
       2,
       "kalmir render: --fps '0x10'",
       ""},
      {{"--phrase", "R", "--fps", "+5", "-o", in + "d.mkv"}, 2, "kalmir render: --fps '+5'", ""},
      {{"--phrase", "R", "--fps", "05", "--size", "064x048", "-o", in + "f.flac"}, 0, "", "f.flac"},
      {{"--phrase", "R", "--size", "-64x48", "-o", in + "d.mkv"},
       2,
       "kalmir render: --size '-64x48'",
       ""},
      // Negative or out-of-range fields of a start time, and empty values.
      {{"--phrase", "R", "--start", "-1:00", "-o", in + "d.mkv"},
       2,
       "kalmir render: --start '-1:00'",
       ""},
      {{"--phrase", "R", "--start", "10:-1", "-o", in + "d.mkv"},
       2,
       "kalmir render: --start '10:-1'",
       ""},
      {{"--phrase", "R", "--start", "10:47:-1", "-o", in + "d.mkv"},
       2,
       "kalmir render: --start '10:47:-1'",
       ""},
      {{"--phrase", "R", "--start", "", "-o", in + "d.mkv"}, 2, "kalmir render: --start ''", ""},
      {{"--phrase", "R", "--key-after", "", "-o", in + "d.mkv"},
       2,
       "kalmir render: --key-after ''",
       ""},
      // Inputs that are no template text.
      {{"--phrases", in, "-o", in + "d.mkv"},
       2,
       "kalmir render: cannot read " + in + ": Is a directory",
       ""},
      {{"--phrases", "/dev/zero", "-o", in + "d.mkv"},
       2,
       "kalmir render: --phrases /dev/zero is larger than 64 KiB",
       ""},
      {{"--phrase", "R", "--adapter", "vga", "-o", in + "d.mkv"}, 2, "kalmir: --adapter", ""},
      {{"--phrase", "R"}, 2, "kalmir: --output is required", ""},
  };
  for (const Case& c : cases) {
    // The quick session's options, but for those the case gives itself.
    std::vector<std::string> args = c.args;
    // Each option name sits at an even index k with its value at k+1. A name the case already
    // gives is skipped, so the case's value wins. A case value of kLeftOut also counts as giving
    // the name, which keeps the quick default out.
    for (size_t k = 0; k < quick.size(); k += 2) {
      if (std::find(c.args.begin(), c.args.end(), quick[k]) == c.args.end()) {
        args.push_back(quick[k]);
        args.push_back(quick[k + 1]);
      }
    }
    // This removes each value equal to kLeftOut together with the option name before it, so the
    // run gets no such option at all. The scan starts at 1 because a value always follows its
    // name. After an erase, k stays put because the later elements have moved down by two.
    for (size_t k = 1; k < args.size();) {
      if (args[k] == kLeftOut) {
        args.erase(args.begin() + static_cast<ptrdiff_t>(k) - 1,
                   args.begin() + static_cast<ptrdiff_t>(k) + 1);
      } else {
        ++k;
      }
    }
    std::string shown;
    // The trace shows the case's arguments as written, not the list expanded with the quick
    // options.
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const Ran ran = Render(args);
    EXPECT_EQ(ran.code, c.code);
    const std::string first = ran.err.substr(0, ran.err.find('\n'));
    EXPECT_TRUE(first.starts_with(c.first_line)) << first;
    // Wrong input found by the render itself is told in exactly one line.
    if (c.first_line.starts_with("kalmir render:")) {
      EXPECT_EQ(ran.err, first + "\n");
    }
    std::vector<std::string> expected = {"calm.tpl", "empty.tpl", "two.txt"};
    if (!c.written.empty()) expected.push_back(c.written);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(dir.path), expected);
    // The written file is removed so the next case, which may expect no output, sees only the
    // three inputs.
    if (!c.written.empty()) fs::remove(dir / c.written);
  }
}

// A directory, a symlink to /dev/full, a dangling symlink and a FIFO must each be refused with
// kExitUsage and left untouched. The final listing also shows that no file was created through the
// dangling link's target.
TEST(RenderCommand, AnOutputThatIsNotARegularFileIsRefusedAndLeftAlone) {
  TempDir dir;
  fs::create_directory(dir / "folder.mkv");
  fs::create_symlink("/dev/full", dir / "full.flac");
  fs::create_symlink("no-such-target", dir / "dangling.flac");
  // Opening a FIFO for writing blocks until a reader appears, so if it were not refused this run
  // would hang.
  ASSERT_EQ(::mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
  for (const char* name : {"folder.mkv", "full.flac", "dangling.flac", "fifo.wav"}) {
    SCOPED_TRACE(name);
    const std::string out = dir / name;
    const Ran ran = Render({"--phrase", "R", "--stage1", "0.00", "--total", "0.01", "--start",
                            "12:00", "--key-after", "0s", "-o", out});
    EXPECT_EQ(ran.code, kExitUsage);
    EXPECT_EQ(ran.err,
              "kalmir render: " + out + " exists and is not a regular file; it is left alone\n");
  }
  EXPECT_TRUE(fs::is_directory(dir / "folder.mkv"));
  EXPECT_EQ(fs::read_symlink(dir / "full.flac"), "/dev/full");
  EXPECT_TRUE(fs::is_fifo(dir / "fifo.wav"));
  EXPECT_EQ(FilesIn(dir.path),
            (std::vector<std::string>{"dangling.flac", "fifo.wav", "folder.mkv", "full.flac"}));
}

// From 12:00:30 with --stage1 0.00, Stage 1 ends once minute 12:00 is over, at 12:01:00, which is
// 30 s after the start; that is the "about 30 s (to 12:01)" in the first line.
TEST(RenderCommand, TellsWhatItWillDoThenWhatItWrote) {
  TempDir dir;
  const std::string out = dir / "calm.flac";
  const Ran ran = Render({"--phrase", "Relax", "--stage1", "0.00", "--total", "0.00", "--start",
                          "12:00:30", "-o", out});
  ASSERT_EQ(ran.code, 0);
  // Without a terminal, no bar: the two lines alone.
  const size_t eol = ran.err.find('\n');
  ASSERT_NE(eol, std::string::npos);
  EXPECT_EQ(ran.err.substr(0, eol + 1),
            "kalmir render: from 12:00:30, Stage 1 runs about 30 s (to 12:01) and the session "
            "about 1 min 19 s (Stage 2 to 12:01)\n");
  const std::string written = ran.err.substr(eol + 1);
  // The second line gives the path and the play length. Only the start and the "kB" unit are
  // checked, since the exact size may vary.
  EXPECT_TRUE(written.starts_with("kalmir render: wrote " + out + ": it plays 1 min ")) << written;
  EXPECT_TRUE(written.ends_with(" kB\n")) << written;
  // The stream is a string stream, not a terminal, so no progress bar is drawn and exactly one
  // newline follows the first line.
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1);
}

// Both ends by the end test of a session: an end time has passed once its
// minute is over, in its hour; Stage 2 looks at the clock only after Interim.
TEST(RenderPlan, StagesEndWhereTheSessionsEndTestPasses) {
  // A worked case: from 22:00 with Stage 1 0.10, that end passes when 22:10 is over, at 22:11,
  // which is 11*60 s. A total of 0.30 passes at 22:31, which is 31*60 s. A Stage 2 that ends after
  // a single pass adds 22 s.
  struct Case {
    const char* start;
    StageDuration stage1, total;
    std::optional<uint64_t> key_seconds;
    uint64_t stage1_seconds, session_seconds;
    bool next_day;
  };
  // From 10:00, Stage 1 1.30 ends at 11:31. The session's end of 10:45 lies in an earlier hour, so
  // it next passes at 10:46 the following day, which is 24*3600 + 46*60 s.
  const Case cases[] = {
      // A typo: Stage 1 two hours, the session five minutes; its end comes
      // round again only after a day.
      {"22:00", {2, 0}, {0, 5}, {}, 2 * 3600 + 60, 24 * 3600 + 6 * 60, true},
      {"22:00", {0, 10}, {0, 30}, {}, 11 * 60, 31 * 60, false},
      // The seconds of the start count; the end passes when its minute is over.
      {"12:00:30", {0, 1}, {0, 2}, {}, 90, 150, false},
      // Across midnight is not the next day.
      {"23:50", {0, 5}, {0, 20}, {}, 6 * 60, 21 * 60, false},
      // Minutes of 60 and more carry. A session end in the hour Stage 1 ends
      // has passed already: Stage 2 ends after its first pass.
      {"10:00", {0, 75}, {1, 0}, {}, 76 * 60, 76 * 60 + 22, false},
      // A session end in an earlier hour than Stage 1's waits a day.
      {"10:00", {1, 30}, {0, 45}, {}, 91 * 60, 24 * 3600 + 46 * 60, true},
      // Both ends in the same minute: Stage 2 ends after its first pass.
      {"10:00", {0, 10}, {0, 10}, {}, 11 * 60, 11 * 60 + 22, false},
      // 25 hours wrap to one: the clock has no date.
      {"10:00", {0, 5}, {25, 0}, {}, 6 * 60, 61 * 60, false},
      // An end at minute 59 never passes: the key ends the stage.
      {"10:00", {0, 59}, {1, 0}, 20, 20, 42, false},
      {"10:00", {0, 5}, {0, 59}, 600, 6 * 60, 600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + std::to_string(c.stage1.Hours) + "." +
                 std::to_string(c.stage1.Minutes) + " " + std::to_string(c.total.Hours) + "." +
                 std::to_string(c.total.Minutes));
    RenderSession r;
    r.start = *ParseClockTime(c.start);
    r.stage1 = c.stage1;
    r.total = c.total;
    // key_after_micros is in microseconds, while the table gives whole seconds.
    if (c.key_seconds) r.key_after_micros = *c.key_seconds * 1'000'000;
    const RenderPlan plan = PlanRender(r);
    EXPECT_EQ(plan.stage1_seconds, c.stage1_seconds);
    EXPECT_EQ(plan.session_seconds, c.session_seconds);
    EXPECT_EQ(plan.session_next_day, c.next_day);
    // The progress bar's length: the whole session, Stage 1 included.
    EXPECT_GT(plan.length_seconds, plan.session_seconds);
  }
}

// From 22:00, Stage 1 2.00 ends once 00:00 is over, at 00:01. The session's end of 22:05 passes
// while Stage 1 still runs, so Stage 2 ends at 22:06 a day later. In the second check, the 20 s
// key ends both stages.
TEST(RenderPlan, TheLineSaysPlainlyWhenTheSessionEndsOnlyTheNextDay) {
  RenderSession r;
  r.start = {22, 0, 0, 0};
  r.stage1 = {2, 0};
  r.total = {0, 5};
  EXPECT_EQ(DescribeRenderPlan(r, PlanRender(r)),
            "from 22:00:00, Stage 1 runs about 2 h 1 min (to 00:01) and the session about 24 h 6 "
            "min (Stage 2 to 22:06 the next day, as its end time 22:05 passes while Stage 1 still "
            "runs)");
  r.stage1 = {0, 59};
  r.total = {1, 0};
  r.key_after_micros = 20'000'000;
  EXPECT_EQ(DescribeRenderPlan(r, PlanRender(r)),
            "from 22:00:00, Stage 1 runs about 20 s (until the key) and the session about 1 min 9 "
            "s (Stage 2 until the key)");
}

// Clock times take a one- or two-digit hour ("7:05") but exactly two-digit minutes and seconds
// ("12:5" is refused). Signs, hour 24, minute 60 and extra fields are refused. Durations return
// microseconds: a bare number, fractions included, means seconds, and the units ms, s, m and h may
// be combined. A number left without a unit after a unit, as in "1m30", is refused.
TEST(RenderCommand, ClockTimesAndDurationsAreReadOrRefused) {
  struct ClockCase {
    const char* text;
    std::optional<std::array<int, 3>> want;
  };
  const ClockCase clocks[] = {
      {"12:00", std::array{12, 0, 0}},
      {"7:05", std::array{7, 5, 0}},
      {"23:59:59", std::array{23, 59, 59}},
      {"24:00", std::nullopt},
      {"12:60", std::nullopt},
      {"12:5", std::nullopt},
      {"12", std::nullopt},
      {"12:00:00:00", std::nullopt},
      {"12:00:", std::nullopt},
      {"-1:00", std::nullopt},
      {"10:-1", std::nullopt},
      {"10:47:-1", std::nullopt},
      {"+1:00", std::nullopt},
      {"08:09", std::array{8, 9, 0}},
      {"", std::nullopt},
  };
  for (const ClockCase& c : clocks) {
    SCOPED_TRACE(c.text);
    const auto t = ParseClockTime(c.text);
    ASSERT_EQ(t.has_value(), c.want.has_value());
    if (t) {
      EXPECT_EQ((std::array<int, 3>{t->hour, t->minute, t->second}), *c.want);
    }
  }
  struct DurationCase {
    const char* text;
    std::optional<uint64_t> micros;
  };
  const DurationCase durations[] = {
      {"90", 90'000'000},
      {"2.5", 2'500'000},
      {"90s", 90'000'000},
      {"500ms", 500'000},
      {"1m30s", 90'000'000},
      {"1h", 3'600'000'000},
      {"0s", 0},
      {"", std::nullopt},
      {"s", std::nullopt},
      {"1m30", std::nullopt},
      {"soon", std::nullopt},
      {"-1s", std::nullopt},
  };
  for (const DurationCase& c : durations) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDuration(c.text), c.micros);
  }
}

}  // namespace
}  // namespace kalmir
