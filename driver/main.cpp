// KALMIR's entry point: the desktop backend, then the program.
#include <cstdio>
#include <string>

#include "driver/program.h"
#include "platform/sdl/sdl_backend.h"

int main() {
  std::string error;
  auto backend = kalmir::CreateSdlBackend({}, error);
  if (backend == nullptr) {
    std::fprintf(stderr, "kalmir: %s\n", error.c_str());
    return 1;
  }
  return kalmir::RunProgram(*backend);
}
