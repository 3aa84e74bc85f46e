// The --adapter option, as a session and a render both take it.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/backend.h"

namespace kalmir {

// Adds --adapter auto|cga|ega|herc to `app`; the name given goes to `name`.
void AddAdapterOption(CLI::App& app, std::string& name);

// The geometry an --adapter name picks: none for "auto", which keeps what is
// detected; cga 640x200, ega 640x480, herc 720x348.
std::optional<Adapter> AdapterNamed(std::string_view name);

}  // namespace kalmir
