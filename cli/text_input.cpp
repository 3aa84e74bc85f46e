/*
 * Reads a named file, or the given stream when no path is given, into a string and refuses
 * anything longer than a byte bound. It also formats such a bound for messages. The unique_ptr
 * closes the file on every return.
 */
#include "cli/text_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>
#include <memory>

namespace kalmir {

namespace {

constexpr size_t kChunk = 64 * 1024;

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

TextRead ReadBoundedText(const std::string& path, std::istream& in, size_t limit, std::string& text,
                         std::string& error) {
  text.clear();
  std::unique_ptr<std::FILE, CloseFile> file;
  if (!path.empty()) {
    file.reset(std::fopen(path.c_str(), "rb"));
    if (file == nullptr) {
      error = std::strerror(errno);
      return TextRead::kCannotRead;
    }
  }
  // One byte past the bound tells a text that is too large.
  std::string chunk(kChunk, '\0');
  // Each pass asks only for the bytes still missing up to limit + 1. With limit 100, the first
  // read asks for 101 bytes. Getting all 101 leaves the size at 101 > limit, which ends the loop
  // as kTooLarge.
  while (text.size() <= limit) {
    const size_t want = std::min(kChunk, limit + 1 - text.size());
    size_t got = 0;
    if (file != nullptr) {
      // Cleared first, so a failed read that sets no errno reports EIO rather than a stale code.
      errno = 0;
      got = std::fread(chunk.data(), 1, want, file.get());
      if (got < want && std::ferror(file.get())) {
        error = std::strerror(errno != 0 ? errno : EIO);
        text.clear();
        return TextRead::kCannotRead;
      }
    } else {
      in.read(chunk.data(), static_cast<std::streamsize>(want));
      got = static_cast<size_t>(in.gcount());
      if (in.bad()) {
        error = "read error";
        text.clear();
        return TextRead::kCannotRead;
      }
    }
    text.append(chunk, 0, got);
    if (got < want) break;  // the end of the text
  }
  if (text.size() > limit) {
    text.clear();
    return TextRead::kTooLarge;
  }
  return TextRead::kRead;
}

// Picks the largest unit that divides evenly: 65536 gives "64 KiB" and 4097 gives "4097 bytes".
std::string ByteLimitText(size_t bytes) {
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace kalmir
