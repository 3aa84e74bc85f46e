// The Session Template: the series of 1 to 10 suggestion phrases that Stage 2
// shows. Its ten slots have the layout of the phrase block of a stored
// template record and are copied to and from it whole.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalmir {

inline constexpr int kPhraseCapacity = 40;
inline constexpr int kPhraseSlots = 10;

// One length-prefixed phrase of up to 40 characters. Bytes past `length` carry
// no meaning but travel with the slot when it is stored.
struct PhraseSlot {
  uint8_t length = 0;
  std::array<uint8_t, kPhraseCapacity> chars{};

  // The phrase, its length cut to the slot's capacity.
  std::string text() const {
    const int n = length > kPhraseCapacity ? kPhraseCapacity : length;
    return std::string(reinterpret_cast<const char*>(chars.data()), n);
  }
  // Sets the length and characters from `phrase` (cut to the capacity); the
  // spare bytes past it keep what they held.
  void Assign(std::string_view phrase) {
    length =
        static_cast<uint8_t>(phrase.size() > kPhraseCapacity ? kPhraseCapacity : phrase.size());
    for (int i = 0; i < length; ++i) chars[i] = static_cast<uint8_t>(phrase[i]);
  }
};

// Its two fields keep the names the program's design gives them (so
// PascalCase, unlike other fields here), as the Query stage and Stage 2 speak
// of them.
struct SessionTemplate {
  int16_t PhraseCount = 0;                         // 1..10 once the Query stage is over
  std::array<PhraseSlot, kPhraseSlots> Phrases{};  // slot 1 is Phrases[0]
};

}  // namespace kalmir
