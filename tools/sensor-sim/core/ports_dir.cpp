/*
 * Resolves the ports directory through an injected environment lookup: TAVEL_PORTS_DIR as given,
 * else tavel-tool/ports under XDG_CONFIG_HOME or under HOME/.config, else an error text in the
 * variant's string alternative.
 */
#include "core/ports_dir.h"

#include <optional>

namespace tavel::sim {
namespace {

std::optional<std::filesystem::path> NonEmpty(const GetEnv& getEnv, const char* name) {
  const char* value = getEnv(name);
  // A variable that is set but empty counts as unset, so the search moves on to the next one.
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path{value};
}

}  // namespace

std::variant<std::filesystem::path, std::string> FindPortsDirectory(const GetEnv& getEnv) {
  if (auto explicitDir = NonEmpty(getEnv, "TAVEL_PORTS_DIR")) {
    return *explicitDir;
  }
  std::optional<std::filesystem::path> configHome = NonEmpty(getEnv, "XDG_CONFIG_HOME");
  if (!configHome) {
    const auto home = NonEmpty(getEnv, "HOME");
    if (!home) {
      return std::string{"neither TAVEL_PORTS_DIR, XDG_CONFIG_HOME nor HOME is set"};
    }
    configHome = *home / ".config";
  }
  return *configHome / "tavel-tool" / "ports";
}

}  // namespace tavel::sim
