// Where a start's time goes, from exec to the WelcomePage on the screen: the
// program's own session, linked as `kalmir` is, with the desktop backend's
// timeline log on. Run under first_page_probe, which passes the moment just
// before the exec (FIRST_PAGE_EXEC_US); on SIGTERM it prints, in
// milliseconds from the exec:
//
//   main <t> video <t> window <t> posted <t> drawn <t> present <t> sound <t>
//
// main: the dynamic loader has loaded and relocated the libraries; video:
// SDL's video is up; window: the full-screen window and its framebuffer
// exist; posted: the program's thread posted the WelcomePage; drawn: the
// display thread has drawn it into the framebuffer; present: it was pushed to
// the screen; sound: the sound device is open (or found missing).
//
//   first_page_probe 3000 start_breakdown LOG
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "driver/program.h"
#include "platform/backends/sdl/sdl_backend.h"

namespace {

uint64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1'000'000 + uint64_t(t.tv_nsec) / 1000;
}

uint64_t exec_micros = 0;
uint64_t main_micros = 0;
const char* log_path = nullptr;

volatile std::sig_atomic_t ended = 0;

// Prints the stages from the log and leaves: the probe ends the program
// once the page shows, and by then the sound has opened or soon will.
void Report() {
  std::ifstream log(log_path);
  std::map<std::string, uint64_t> stage;
  std::string line;
  while (std::getline(log, line)) {
    std::istringstream in(line);
    std::string kind, name;
    uint64_t at = 0;
    if (in >> kind >> name >> at && kind == "start") stage[name] = at;
  }
  auto ms = [](uint64_t at) { return at == 0 ? -1.0 : double(at - exec_micros) / 1000.0; };
  std::printf("main %.2f video %.2f window %.2f posted %.2f drawn %.2f present %.2f sound %.2f\n",
              ms(main_micros), ms(stage["video"]), ms(stage["window"]), ms(stage["posted"]),
              ms(stage["drawn"]), ms(stage["present"]), ms(stage["sound"]));
  std::fflush(stdout);
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  main_micros = Now();
  if (argc != 2 || std::getenv("FIRST_PAGE_EXEC_US") == nullptr) {
    std::fprintf(stderr, "usage: first_page_probe 3000 start_breakdown LOG\n");
    return 2;
  }
  exec_micros = std::strtoull(std::getenv("FIRST_PAGE_EXEC_US"), nullptr, 10);
  log_path = argv[1];
  kalmir::SdlBackendOptions options;
  options.timeline_log = argv[1];
  std::string error;
  auto backend = kalmir::CreateSdlBackend(options, error);
  if (backend == nullptr) {
    std::fprintf(stderr, "start_breakdown: %s\n", error.c_str());
    return 1;
  }
  // The report waits for the sound, which may open after the page shows.
  std::signal(SIGTERM, [](int) { ended = 1; });
  std::thread([] {
    while (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Report();
  }).detach();
  return kalmir::RunProgram(*backend);
}
