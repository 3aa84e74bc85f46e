/*
 * Finds a helper program at its installed place or beside the running executable, and replaces the
 * current process with it after flushing every output stream, so that nothing already written is
 * lost.
 */
#include "platform/host/helper_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

namespace kalmir {

std::string FindHelperBeside(const std::string& folder, const std::string& installed,
                             const std::string& name) {
  namespace fs = std::filesystem;
  // The error_code overload makes a missing or unreadable candidate count as absent instead of
  // throwing.
  std::error_code ec;
  for (const fs::path& candidate : {fs::path(folder) / installed, fs::path(folder) / name}) {
    if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal().string();
  }
  return "";
}

std::string FindHelper(const std::string& installed, const std::string& name) {
  std::error_code ec;
  // On Linux this link names the running executable; when it cannot be read, no helper is found
  // and "" is returned.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  return FindHelperBeside(self.parent_path().string(), installed, name);
}

std::string ExecHelper(const std::string& program, std::span<const char* const> args) {
  std::vector<char*> argv;
  for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
  argv.push_back(nullptr);
  // What this process wrote must not be lost with it.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  execv(program.c_str(), argv.data());
  return std::strerror(errno);
}

}  // namespace kalmir
