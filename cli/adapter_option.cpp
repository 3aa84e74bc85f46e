/*
 * Maps the --adapter names to display geometries through one table, which both builds the option's
 * allowed values and answers AdapterNamed, so the two cannot disagree.
 */
#include "cli/adapter_option.h"

#include <vector>

namespace kalmir {

namespace {

struct AdapterName {
  const char* name;
  std::optional<Adapter> adapter;
};

constexpr AdapterName kAdapterNames[] = {
    {"auto", std::nullopt},        // detected
    {"cga", Adapter::kCga},        // 640x200
    {"ega", Adapter::kEgaVga},     // 640x480
    {"herc", Adapter::kHercules},  // 720x348
};

}  // namespace

void AddAdapterOption(CLI::App& app, std::string& name) {
  std::vector<std::string> names;
  for (const AdapterName& a : kAdapterNames) names.emplace_back(a.name);
  app.add_option("--adapter", name, "The display geometry of the graphics stages")
      ->check(CLI::IsMember(names).description(""))
      ->type_name("auto|cga|ega|herc");
}

std::optional<Adapter> AdapterNamed(std::string_view name) {
  for (const AdapterName& a : kAdapterNames) {
    // A name outside the table also gives none, the same as "auto"; the option's IsMember check
    // refuses such names when the command line is parsed.
    if (name == a.name) return a.adapter;
  }
  return std::nullopt;
}

}  // namespace kalmir
