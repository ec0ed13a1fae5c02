/*
 * Sets the variable when a value is given, replacing any current value, and removes it otherwise.
 */
#include <stdlib.h>

#include "tests/support/scoped_env.h"

namespace tavel::testing {

void PutEnv(const std::string& variable, const std::optional<std::string>& value) {
  if (value) {
    setenv(variable.c_str(), value->c_str(), 1);
  } else {
    unsetenv(variable.c_str());
  }
}

}  // namespace tavel::testing
