// KALMIR's entry point: the command line, then a session on the desktop
// backend. `kalmir render` is handed to the kalmir-render helper, which alone
// links the encoder: FFmpeg's libraries and all they load would otherwise be
// loaded at every start, before the first page can show.
#include <cstdio>
#include <iostream>
#include <span>
#include <string>

#include "cli/command_line.h"
#include "driver/program.h"
#include "platform/backends/sdl/sdl_backend.h"
#include "platform/host/helper_program.h"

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

// Runs the render in the helper, given the same arguments, which it parses
// again: its exit code and messages are the render's own.
int RunRenderHelper(std::span<const char* const> args, std::ostream& err) {
  const std::string helper = kalmir::FindHelper(KALMIR_RENDER_HELPER, "kalmir-render");
  if (helper.empty()) {
    err << "kalmir render: the kalmir-render program is missing; reinstall kalmir\n";
    return kalmir::kExitRenderFailed;
  }
  const std::string why = kalmir::ExecHelper(helper, args);
  err << "kalmir render: cannot run " << helper << ": " << why << '\n';
  return kalmir::kExitRenderFailed;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<const char* const> args(argv, static_cast<size_t>(argc));
  return kalmir::RunCommandLine(args, std::cin, std::cout, std::cerr, RunSession,
                                [args](const kalmir::RenderCommand&, std::ostream& err) {
                                  return RunRenderHelper(args, err);
                                });
}
