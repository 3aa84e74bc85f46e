// The yardstick for a start: the least an SDL2 program does to put one
// picture on a full screen. It opens a full-screen window at the desktop's
// size, as the program does, fills its framebuffer with one colour, presents
// it once, and waits for the end (SIGTERM, or the window closed). Linked
// against SDL2 alone.
#include <SDL.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t stop = 0;
void OnSignal(int) {
  stop = 1;
}

}  // namespace

int main(int, char**) {
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  // The framebuffer in the machine's memory, as the program has it: SDL's
  // default would first set up OpenGL, which loads a driver of its own.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_DisplayMode desktop{};
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return 1;
  SDL_Window* window =
      SDL_CreateWindow("bare", 0, 0, desktop.w, desktop.h, SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
  if (surface == nullptr) return 1;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 170));
  SDL_UpdateWindowSurface(window);
  while (stop == 0) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) stop = 1;
    }
    SDL_Delay(10);
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
