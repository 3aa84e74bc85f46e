/*
 * Runs RunCommandLine over a table of argument lists and checks, for each list, the exit code, the
 * first line of stdout and of stderr, and whether the session callback ran and with which
 * SessionOptions. The callback only records the options it gets and returns a code, so a case sees
 * what would have started without running a session. Two further tests check that the callback's
 * return value passes through unchanged as the exit code, and that the help text names every
 * option and exit code.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kalmir {
namespace {

// Returns the text before the first newline. With no newline, find gives npos and substr takes the
// whole string, so an empty output yields an empty line.
std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// One row of the table. An empty first_out or first_err means nothing may appear on that stream's
// first line.
struct CommandLineCase {
  std::vector<const char*> args;  // after the program's name
  int exit_code;
  std::string first_out;  // first line on stdout
  std::string first_err;  // first line on stderr
  // The session started, with these options; none when no session may start.
  std::optional<SessionOptions> session;
};

TEST(CommandLineTest, EachCommandLineGivesItsExitCodeAndFirstLine) {
  // The line that every usage error must end stderr with, checked after the loop's comparisons.
  const std::string usage_error_help = "Run 'kalmir --help' for more information.";
  // Only the first line of the help is given, because the loop compares first lines alone.
  const std::string help =
      "KALMIR, self-hypnosis support: one session of five stages. Two information";
  // KALMIR_VERSION is a string macro joined to the literal at compile time, so this matches
  // whatever the build defines.
  const std::string version = "kalmir " KALMIR_VERSION;
  const std::optional<SessionOptions> none;
  // clang-format off
  const CommandLineCase cases[] = {
      // Valid: a session, as the window and the geometry ask.
      {{},                                0, "", "", SessionOptions{false, std::nullopt}},
      {{"--window"},                      0, "", "", SessionOptions{true, std::nullopt}},
      {{"--adapter", "auto"},             0, "", "", SessionOptions{false, std::nullopt}},
      {{"--adapter", "cga"},              0, "", "", SessionOptions{false, Adapter::kCga}},
      {{"--adapter=ega"},                 0, "", "", SessionOptions{false, Adapter::kEgaVga}},
      {{"--window", "--adapter", "herc"}, 0, "", "", SessionOptions{true, Adapter::kHercules}},
      // Help and version answer and start nothing, whatever else is given.
      {{"--help"},                0, help,    "", none},
      {{"-h"},                    0, help,    "", none},
      {{"--version"},             0, version, "", none},
      {{"--window", "--version"}, 0, version, "", none},
      // Invalid: one line saying what is wrong, then the usage; no session.
      {{"--adapter", "vga"}, 2, "", "kalmir: --adapter: vga not in {auto,cga,ega,herc}", none},
      {{"--adapter", "CGA"}, 2, "", "kalmir: --adapter: CGA not in {auto,cga,ega,herc}", none},
      {{"--adapter"},        2, "", "kalmir: --adapter: 1 required auto|cga|ega|herc missing", none},
      {{"--fullscreen"},     2, "", "kalmir: The following argument was not expected: --fullscreen", none},
      {{"session.kal"},      2, "", "kalmir: The following argument was not expected: session.kal", none},
      {{"--window=yes"},     2, "", "kalmir: window was given a disallowed flag override", none},
  };
  // clang-format on
  for (const CommandLineCase& c : cases) {
    // Like a process's argv, this list starts with the program name, so the case's own arguments
    // begin at index 1.
    std::vector<const char*> argv{"kalmir"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string joined;
    for (const char* a : c.args) joined += std::string(" ") + a;
    // Failures are labelled with the command line as it would be typed, for example "kalmir
    // --adapter vga".
    SCOPED_TRACE("kalmir" + joined);

    std::istringstream in;
    std::ostringstream out, err;
    std::optional<SessionOptions> started;
    // The lambda captures started by reference and returns 0, so a valid case that starts a
    // session also exits 0, as the table expects.
    const int code = RunCommandLine(argv, in, out, err, [&](const SessionOptions& o) {
      started = o;
      return 0;
    });

    EXPECT_EQ(code, c.exit_code);
    EXPECT_EQ(FirstLine(out.str()), c.first_out);
    EXPECT_EQ(FirstLine(err.str()), c.first_err);
    // This is ASSERT rather than EXPECT: when the two disagree, the lines below would read an
    // empty optional. A failure here ends the whole test, not just this case.
    ASSERT_EQ(started.has_value(), c.session.has_value());
    if (started) {
      EXPECT_EQ(started->window, c.session->window);
      EXPECT_EQ(started->adapter, c.session->adapter);
    }
    // For a usage error only the first line was compared above. The rest of stderr must hold the
    // usage and close with the help pointer, with nothing after it.
    if (c.exit_code == kExitUsage) {
      // The usage follows the one line, and nothing else is said.
      EXPECT_NE(err.str().find("\nUsage: kalmir"), std::string::npos) << err.str();
      EXPECT_TRUE(err.str().ends_with(usage_error_help + "\n")) << err.str();
    }
  }
}

// 0, 1 and 255 cover success, a plain failure and the largest value an 8-bit process exit status
// can hold.
TEST(CommandLineTest, TheSessionsExitCodeIsTheProgramsExitCode) {
  for (const int session_code : {0, 1, 255}) {
    std::istringstream in;
    std::ostringstream out, err;
    const char* argv[] = {"kalmir"};
    EXPECT_EQ(
        RunCommandLine(argv, in, out, err, [&](const SessionOptions&) { return session_code; }),
        session_code);
  }
}

// The entries "  0    " through "  255  " match rows of the exit-code table as the help lays them
// out. The last check requires the help to end by pointing to the render command's own help.
TEST(CommandLineTest, TheHelpListsTheOptionsAndTheExitCodes) {
  std::istringstream in;
  std::ostringstream out, err;
  const char* argv[] = {"kalmir", "--help"};
  RunCommandLine(argv, in, out, err, [](const SessionOptions&) { return 0; });
  for (const char* text : {"--window", "--adapter auto|cga|ega|herc", "cga   640x200", "  0    ",
                           "  1    ", "  2    ", "  3    ", "  255  "}) {
    EXPECT_NE(out.str().find(text), std::string::npos) << text;
  }
  EXPECT_TRUE(out.str().ends_with("'kalmir render --help'.\n"));
}

}  // namespace
}  // namespace kalmir
