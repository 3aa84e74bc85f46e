// The JavaScript half of the browser backend, as the C++ half calls it
// (web_core.js, web_display.js, web_sound.js, web_storage.js).
#pragma once

#include <cstdint>

extern "C" {
// web_core.js
void kalmir_web_wait(int milliseconds);  // returns after that long, or sooner on a key
void kalmir_web_wake();                  // ends a wait soon
void kalmir_web_time_of_day(int* out);   // hour, minute, second, hundredths
int kalmir_web_page_hidden();            // 1 while the page is not on the screen
void kalmir_web_session_ended(int exit_code);
// web_display.js
int kalmir_web_canvas_size(int width, int height);  // 1 when the bitmap was made anew
void kalmir_web_paint(const uint8_t* rgba, int width, int height, int x, int y, int w, int h);
void kalmir_web_frame_pictures(int applied);  // for the page's counts
void kalmir_web_toggle_full_screen();
// web_sound.js
void kalmir_web_audio_start();
int kalmir_web_audio_state(double* out);
void kalmir_web_tone_edge(double stamp_ms, int hz, double frame);  // to the tone worklet
// web_storage.js
int kalmir_web_storage_dirty();
void kalmir_web_storage_persist();
void kalmir_web_storage_refresh();
}
