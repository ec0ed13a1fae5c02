#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <system_error>

namespace tavel::testing {

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& prefix, const fs::path& base) {
  std::string pattern = (base / (prefix + "-XXXXXX")).string();
  // Canonical, so that paths the tool resolves compare equal to ours.
  if (mkdtemp(pattern.data())) path_ = fs::canonical(pattern);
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
