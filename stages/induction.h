// Stage 1, the induction: a tunnel of 33 nested rectangles drawn inwards and
// wiped away again around each of 61 words, each word preceded by a short tone
// whose pitch falls from word to word.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/runtime/machine.h"

namespace kalmir {

// What carries Stage 1 from one cycle to the next. The session driver sets it
// up before Stage 1 and adjusts it between cycles; a cycle reads StepDelay,
// lowers ToneHz and keeps LastWord. The fields keep the names the program's
// design gives them (so PascalCase, unlike other fields here).
struct SessionRunState {
  int16_t StepDelay = 0;  // ms waited after each tunnel rectangle
  int16_t ToneHz = 1100;  // pitch of the next word's tone; wraps at 16 bits
  std::string LastWord;   // the word now on the screen, to wipe it
};

// `value` brought into 16 bits the way the 16-bit arithmetic of the session
// run state wraps: 1100 - 61 * 600 goes on below -32768 from 32767.
inline int16_t Wrap16(int value) {
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

inline constexpr int kInductionWordCount = 61;
inline constexpr int kTunnelRectangles = 33;  // rectangles 0 to 32
inline constexpr uint16_t kInductionToneMs = 50;

// The words of one cycle, in order. Entries 53 and 60 are spaces only: the
// centre stays empty there while the tunnel and the tone go on.
inline constexpr std::array<std::string_view, kInductionWordCount> InductionWords = {
    "RELAX",
    "CALM",
    "SLOW",
    "YOUR BREATHING",
    "CALM",
    "RELAX",
    "DEEPER",
    "AND DEEPER",
    "LISTEN TO",
    "THE TONE",
    "FOLLOW IT",
    "DOWN DEEPER",
    "AND SLOWER",
    "CONCENTRATE",
    "ON THE TONE",
    "HEAR ONLY",
    "THE TONE",
    "RELEASE CONTROL",
    "RELAX",
    "CALM",
    "DEEPER",
    "SEE ONLY",
    "THESE WORDS",
    "CALM",
    "RELAX",
    "SLOWER",
    "AND SLOWER",
    "DEEPER",
    "AND DEEPER",
    "YOU GROW",
    "TIRED",
    "RELAXED",
    "FEEL THE TENSIONS",
    "DRIFT AWAY",
    "FEEL RELAXED",
    "FEEL RELIEVED",
    "RELEASE YOUR",
    "CONSCIOUS MIND",
    "GO DEEPER",
    "AND DEEPER",
    "INTO THE DEPTHS",
    "OF YOUR MIND",
    "CONCENTRATE",
    "ON THE WORDS",
    "ONLY THE WORDS",
    "RELAX",
    "BREATH DEEP",
    "IN DEEPLY",
    "OUT DEEPLY",
    "SLOW YOUR HEART",
    "RELAX",
    "RELEASE",
    "SLOW",
    "        ",
    "IF YOU CLOSE",
    "YOUR EYES",
    "YOU WILL OPEN",
    "THEM AT THE",
    "SOUND OF THREE",
    "QUICK TONES",
    "           ",
};

// Draws rectangle k (0 to 32) in the current drawing colour: inset 8k pixels
// from the left and right edges and 5k from the top and bottom. Rectangle 0 is
// the border. On a surface too small for the inset the corners cross over and
// the rectangle is drawn inside out, in the same corner order.
void TunnelRectangle(Machine& m, int16_t k);

// Wipes LastWord from the centre of the screen and draws word i (0 to 60)
// there in its place, in the text style already set.
void ShowInductionWord(Machine& m, SessionRunState& run, int16_t i);

// One cycle of all 61 words, in the text style and justification the driver
// has set (Triplex, size 2, centred both ways). It leaves the border
// (rectangle 0) and LastWord on the screen, and ToneHz 61 lower.
void InductionCycle(Machine& m, SessionRunState& run);

}  // namespace kalmir
