// KALMIR's entry point: the command line, then a session on the desktop
// backend.
#include <cstdio>
#include <iostream>
#include <span>
#include <string>

#include "cli/command_line.h"
#include "driver/program.h"
#include "platform/backends/sdl/sdl_backend.h"

namespace {

int RunSession(const kalmir::SessionOptions& session) {
  kalmir::SdlBackendOptions options;
  options.full_screen = !session.window;
  if (session.adapter) options.adapter = *session.adapter;
  std::string error;
  auto backend = kalmir::CreateSdlBackend(options, error);
  if (backend == nullptr) {
    std::fprintf(stderr, "kalmir: %s\n", error.c_str());
    return kalmir::kExitNoGraphics;
  }
  return kalmir::RunProgram(*backend);
}

}  // namespace

int main(int argc, char** argv) {
  return kalmir::RunCommandLine(std::span<const char* const>(argv, static_cast<size_t>(argc)),
                                std::cin, std::cout, std::cerr, RunSession);
}
