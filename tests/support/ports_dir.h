#pragma once

#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tavel::testing {

// A ports directory of its own, named by TAVEL_PORTS_DIR while it lives.
class TempPortsDir {
 public:
  TempPortsDir();
  TempPortsDir(const TempPortsDir&) = delete;
  TempPortsDir& operator=(const TempPortsDir&) = delete;

  std::string Path() const { return dir_.Path().string(); }
  void Keep() { dir_.Keep(); }
  // The entry COM<n>, a link to `target`.
  std::string Link(int n, const std::string& target) const;
  std::string LinkNamed(const std::string& name, const std::string& target) const;

 private:
  TempDir dir_;
  ScopedEnv env_;
};

}  // namespace tavel::testing
