// Helpers shared by the tests of the template store and the Query dialogue: a
// machine on the headless backend, a temporary directory, hand-built records
// and readers of the screen, the tones and the files.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends/headless/headless_backend.h"
#include "platform/runtime/machine.h"

namespace kalmir::testing_support {

namespace fs = std::filesystem;

// A 433-byte record built by hand at the offsets of the layout, independent of
// the encoder: name length at 0, name at 1, count at 21 (little-endian),
// phrase slot i at 23 + 41 * (i - 1). Spare bytes are filled with `spare`.
inline std::vector<uint8_t> HandRecord(std::string_view name,
                                       const std::vector<std::string>& phrases, int count = -1000,
                                       uint8_t spare = '.') {
  std::vector<uint8_t> r(433, spare);
  r[0] = static_cast<uint8_t>(name.size());
  for (size_t i = 0; i < name.size() && i < 20; ++i) r[1 + i] = static_cast<uint8_t>(name[i]);
  const int n = count == -1000 ? static_cast<int>(phrases.size()) : count;
  r[21] = static_cast<uint8_t>(n & 0xFF);
  r[22] = static_cast<uint8_t>((n >> 8) & 0xFF);
  for (size_t s = 0; s < 10; ++s) {
    const size_t base = 23 + 41 * s;
    r[base] = 0;
    if (s < phrases.size()) {
      r[base] = static_cast<uint8_t>(phrases[s].size());
      for (size_t i = 0; i < phrases[s].size() && i < 40; ++i) {
        r[base + 1 + i] = static_cast<uint8_t>(phrases[s][i]);
      }
    }
  }
  return r;
}

inline std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

inline void WriteFileBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A fresh directory for one test, removed after it.
struct TempDir {
  fs::path path;
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    path = fs::temp_directory_path() / ("kalmir-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
  std::string operator/(std::string_view name) const { return (path / name).string(); }
};

// The characters of row `row`, columns first..last (all from 1).
inline std::string RowText(const Machine& m, int row, int first = 1, int last = 80) {
  std::string s;
  for (int c = first; c <= last; ++c)
    s.push_back(static_cast<char>(m.text.cells[(row - 1) * 160 + (c - 1) * 2]));
  return s;
}

inline uint8_t AttributeAt(const Machine& m, int column, int row) {
  return m.text.cells[(row - 1) * 160 + (column - 1) * 2 + 1];
}

// Whether every cell of (first..last, row) has attribute `attribute`.
inline bool SpanHas(const Machine& m, int first, int row, int last, uint8_t attribute) {
  for (int c = first; c <= last; ++c) {
    if (AttributeAt(m, c, row) != attribute) return false;
  }
  return true;
}

inline std::vector<uint16_t> TonePitches(const HeadlessBackend& b) {
  std::vector<uint16_t> hz;
  for (const auto& t : b.tones) hz.push_back(t.hz);
  return hz;
}

// The start of the first tone of `hz` at or after tone index `from`, or -1.
inline int64_t ToneStart(const HeadlessBackend& b, uint16_t hz, size_t from = 0) {
  for (size_t i = from; i < b.tones.size(); ++i) {
    if (b.tones[i].hz == hz) return static_cast<int64_t>(b.tones[i].start_micros);
  }
  return -1;
}

// Limits the size of files this process may write, so that the next write
// that would grow a file past `bytes` is cut short, as on a full disk.
struct FileSizeLimit {
  rlimit saved{};
  void (*saved_handler)(int) = nullptr;
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, saved_handler);
  }
};

// A machine on the headless backend.
struct MachineTest : ::testing::Test {
  HeadlessBackend backend;
  Machine m{backend};

  void Type(std::string_view text) { backend.TypeText(text); }
  void Enter() { backend.PressKey(13); }
  void Line(std::string_view text) {
    backend.TypeText(text);
    backend.PressKey(13);
  }
  void Extended(uint8_t scan) { backend.PressExtended(scan); }
};

}  // namespace kalmir::testing_support
