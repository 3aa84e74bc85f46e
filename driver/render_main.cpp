// kalmir-render, the helper that `kalmir render` runs in its place: the same
// command line, with the encoder linked in. A session never starts here.
#include <cstdio>
#include <iostream>
#include <span>

#include "cli/command_line.h"

int main(int argc, char** argv) {
  return kalmir::RunCommandLine(
      std::span<const char* const>(argv, static_cast<size_t>(argc)), std::cin, std::cout, std::cerr,
      [](const kalmir::SessionOptions&) {
        std::fprintf(stderr,
                     "kalmir-render: runs 'kalmir render' only; start a session with kalmir\n");
        return kalmir::kExitUsage;
      });
}
