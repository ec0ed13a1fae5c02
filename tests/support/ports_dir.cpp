/*
 * Makes a temporary directory, points TAVEL_PORTS_DIR at it, and fills it with symbolic links
 * named as ports.
 */
#include "tests/support/ports_dir.h"

#include <filesystem>
#include <system_error>

namespace tavel::testing {

TempPortsDir::TempPortsDir() : dir_("tavel-ports"), env_("TAVEL_PORTS_DIR", dir_.Path().string()) {}

std::string TempPortsDir::Link(int n, const std::string& target) const {
  return LinkNamed("COM" + std::to_string(n), target);
}

std::string TempPortsDir::LinkNamed(const std::string& name, const std::string& target) const {
  const std::string entry = dir_.File(name);
  std::error_code error;
  // A failed link is ignored, and the entry's path comes back either way.
  std::filesystem::create_symlink(target, entry, error);
  return entry;
}

}  // namespace tavel::testing
