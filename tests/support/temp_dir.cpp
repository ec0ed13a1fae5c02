#include "tests/support/temp_dir.h"

#include <random>
#include <string>
#include <system_error>

namespace tavel::testing {

namespace fs = std::filesystem;

// A fresh name each try; only a folder this call made is taken.
TempDir::TempDir(const std::string& prefix, const fs::path& base) {
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const fs::path candidate = base / (prefix + "-" + std::to_string(random()));
    std::error_code error;
    if (!fs::create_directory(candidate, error)) continue;
    fs::permissions(candidate, fs::perms::owner_all, error);
    // Canonical, so that paths the tool resolves compare equal to ours.
    path_ = fs::canonical(candidate, error);
  }
}

TempDir::~TempDir() {
  if (path_.empty() || keep_) return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

fs::path FastScratchBase() {
  return fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
}

}  // namespace tavel::testing
