#pragma once

#include <optional>
#include <string>

namespace tavel::testing {

// Sets `variable` for this process, or removes it when `value` is empty.
void PutEnv(const std::string& variable, const std::optional<std::string>& value);

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* variable, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string variable_;
  std::optional<std::string> old_;
};

}  // namespace tavel::testing
