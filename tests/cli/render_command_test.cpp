#include "cli/render_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "store/template_test_support.h"

namespace kalmir {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

struct Ran {
  int code = 0;
  std::string err;
};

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

std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RenderCommand, ArgumentsGiveTheirExitCodeAndFirstLine) {
  TempDir dir;
  WriteFileBytes(dir / "calm.tpl", HandRecord("Calm", {"Relax now", "Breathe"}));
  WriteFileBytes(dir / "empty.tpl", HandRecord("Empty", {}));
  {
    std::ofstream text(dir / "two.txt");
    text << "kalmir templates 1\ntemplate \"A\"\n  \"one\"\ntemplate \"B\"\n  \"two\"\n";
  }
  const std::string in = dir.path.string() + "/";
  // A short session: a key at once, Stage 2 one pass, Terminate.
  const std::vector<std::string> quick = {"--stage1", "0.00",  "--total",     "0.01",
                                          "--start",  "12:00", "--key-after", "0s",
                                          "--size",   "64x48", "--fps",       "5"};
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string first_line;  // of stderr; its start
    std::string written;     // the file left behind, if any
  };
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
      {{"--phrase", "R", "--stage1", "0.59", "--key-after", "", "-o", in + "d.mkv"},
       2,
       "kalmir render: --stage1 ends at minute 59, which a session never sees pass; give "
       "--key-after",
       ""},
      {{"--phrase", "R", "--start", "12:30", "--total", "1.29", "--key-after", "", "-o",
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
      {{"--phrase", "R", "--fps", "0", "-o", in + "d.mkv"}, 2, "kalmir render: --fps 0", ""},
      {{"--phrase", "R", "--adapter", "vga", "-o", in + "d.mkv"}, 2, "kalmir: --adapter", ""},
      {{"--phrase", "R"}, 2, "kalmir: --output is required", ""},
  };
  for (const Case& c : cases) {
    // The quick session's options, but for those the case gives itself.
    std::vector<std::string> args = c.args;
    for (size_t k = 0; k < quick.size(); k += 2) {
      if (std::find(c.args.begin(), c.args.end(), quick[k]) == c.args.end()) {
        args.push_back(quick[k]);
        args.push_back(quick[k + 1]);
      }
    }
    std::string shown;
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
    if (!c.written.empty()) fs::remove(dir / c.written);
  }
}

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
