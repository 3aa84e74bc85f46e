// Fuzzes SplitHhMm against a slow, plain reference: a regular expression for
// the number syntax, and the split done by moving the decimal point in the
// digit string itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "driver/stage_clock.h"

namespace {

using kalmir::StageDuration;

std::optional<StageDuration> Reference(const std::string& line) {
  static const std::regex kNumber(R"(^ *([+-]?)([0-9]+)(?:\.([0-9]+))?(?:[eE]([+-]?)([0-9]+))?$)");
  std::smatch parts;
  if (!std::regex_match(line, parts, kNumber)) return std::nullopt;
  const bool negative = parts[1] == "-";
  std::string whole = parts[2];
  std::string fraction = parts[3];

  std::string exponent_digits = parts[5];
  exponent_digits.erase(0, exponent_digits.find_first_not_of('0'));
  if (exponent_digits.size() > 2) return std::nullopt;
  int exponent = exponent_digits.empty() ? 0 : std::stoi(exponent_digits);
  if (exponent > 63) return std::nullopt;
  if (parts[4] == "-") exponent = -exponent;

  // Move the point: to the right takes digits from the fraction (zeros past
  // its end), to the left gives the whole part's last digits to it.
  if (exponent > 0) {
    fraction.append(exponent, '0');
    whole += fraction.substr(0, exponent);
    fraction.erase(0, exponent);
  } else if (exponent < 0) {
    whole.insert(0, -exponent, '0');
    fraction.insert(0, whole.substr(whole.size() + exponent));
    whole.erase(whole.size() + exponent);
  }

  const bool zero = (whole + fraction).find_first_not_of('0') == std::string::npos;
  if (negative && !zero) return std::nullopt;

  whole.erase(0, whole.find_first_not_of('0'));
  if (whole.size() > 5) return std::nullopt;
  const int hours = whole.empty() ? 0 : std::stoi(whole);
  if (hours > 32767) return std::nullopt;
  fraction += "00";
  const int minutes = (fraction[0] - '0') * 10 + (fraction[1] - '0');
  return StageDuration{static_cast<int16_t>(hours), static_cast<int16_t>(minutes)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The console's line input delivers at most 126 characters; a little more
  // keeps the reference's regular expression out of deep recursion.
  if (size > 200) return 0;
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::optional<StageDuration> got = kalmir::SplitHhMm(line);
  const std::optional<StageDuration> want = Reference(line);
  if (got.has_value() != want.has_value()) std::abort();
  if (got) {
    if (got->Hours != want->Hours || got->Minutes != want->Minutes) std::abort();
    if (got->Hours < 0 || got->Minutes < 0 || got->Minutes > 99) std::abort();
  }
  return 0;
}
