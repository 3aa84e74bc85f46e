// The machine's local time of day, for what runs without a backend (a
// render's default start).
#pragma once

#include "platform/backend.h"

namespace kalmir {

TimeOfDay LocalTimeOfDay();

}  // namespace kalmir
