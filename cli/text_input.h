// Reading a text the person names, a file or standard input, into memory with
// a bound: a huge file, /dev/zero or a directory is refused with a message,
// never read until memory runs out.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

namespace kalmir {

enum class TextRead {
  kRead,        // the whole text, within the bound
  kTooLarge,    // more than the bound: nothing is kept
  kCannotRead,  // the reason is in `error`
};

// Reads the file at `path`, or `in` when `path` is empty, into `text`, taking
// at most `limit` bytes. `error` gets the system's reason for kCannotRead
// ("Is a directory").
TextRead ReadBoundedText(const std::string& path, std::istream& in, size_t limit, std::string& text,
                         std::string& error);

// A byte count for a message: "64 MiB", "64 KiB", "4096 bytes".
std::string ByteLimitText(size_t bytes);

}  // namespace kalmir
