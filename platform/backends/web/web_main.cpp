// KALMIR's entry point in a web browser: a session on the browser backend.
// The page takes no options: a session is the one `kalmir` runs by default.
#include "driver/program.h"
#include "platform/backends/web/web_backend.h"

int main() {
  int exit_code = 0;
  {
    auto backend = kalmir::CreateWebBackend();
    exit_code = kalmir::RunProgram(*backend);
  }  // the backend plays out its last picture and tone before it goes
  kalmir::ReportWebSessionEnded(exit_code);
  return exit_code;
}
