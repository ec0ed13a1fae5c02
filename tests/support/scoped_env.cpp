#include "tests/support/scoped_env.h"

#include <stdlib.h>

namespace tavel::testing {

namespace {

void Put(const std::string& variable, const std::optional<std::string>& value) {
  if (value) {
    setenv(variable.c_str(), value->c_str(), 1);
  } else {
    unsetenv(variable.c_str());
  }
}

}  // namespace

ScopedEnv::ScopedEnv(const char* variable, const std::optional<std::string>& value) : variable_(variable) {
  if (const char* old = getenv(variable)) old_ = old;
  Put(variable_, value);
}

ScopedEnv::~ScopedEnv() { Put(variable_, old_); }

}  // namespace tavel::testing
