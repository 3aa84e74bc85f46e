#include "platform/host/local_time.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace kalmir {

TimeOfDay LocalTimeOfDay() {
  const auto clock = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(clock);
  const auto since_second = std::chrono::duration_cast<std::chrono::milliseconds>(
      clock.time_since_epoch() % std::chrono::seconds(1));
  std::tm local{};
  localtime_r(&t, &local);
  // A leap second reads as the second before it.
  return {static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
          static_cast<uint16_t>(std::min(local.tm_sec, 59)),
          static_cast<uint16_t>(since_second.count() / 10)};
}

}  // namespace kalmir
