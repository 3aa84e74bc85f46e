// How an operation tells its caller whether it worked: a value the call site
// reads, never a bool whose true means failure, never an exception.
//
//   Outcome     for an operation that tells the person of its own failure (the
//               store's operations, on the MessageLine), or whose caller has
//               the words: the caller learns only whether it went through.
//   Status      for an operation that gives back nothing but, when it failed,
//               one line for the person.
//   Result<T>   a value, or, when the operation failed, one line for the person.
//
// Two other ways stay, each for its own reason. Record files and the graphics
// layer leave a result code that the next read of it clears, as the program's
// design has it. And leaving at once unwinds: EarlyExit (the window closed,
// Ctrl-Break), RenderInterrupted (Ctrl-C in a render), and the headless
// backend's ScriptExhausted, which fails a test instead of hanging it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace kalmir {

// Whether an operation did its work.
// (clang-format 14 misreads an attribute between `enum class` and the name.)
// clang-format off
enum class [[nodiscard]] Outcome : uint8_t {
  kDone,
  kFailed,
};
// clang-format on

// A failure's words, one line, never empty: ok() is their absence. It becomes
// a Status or any Result<T>, so that a failing operation reads
// `return Failure{"..."};`.
struct Failure {
  std::string error;
};

// Done (no words) or failed (the words in `error`).
struct [[nodiscard]] Status {
  Status() = default;  // done
  Status(Failure failure) : error(std::move(failure.error)) {}

  bool ok() const { return error.empty(); }

  std::string error;  // empty when done
};

// A value when the operation worked, else the words of its failure. `value`
// is T's default when it failed.
template <typename T>
struct [[nodiscard]] Result {
  Result(T done) : value(std::move(done)) {}
  Result(Failure failure) : error(std::move(failure.error)) {}

  bool ok() const { return error.empty(); }

  T value{};
  std::string error;  // empty when it worked
};

}  // namespace kalmir
