#include <stdlib.h>

#include "tests/support/scoped_env.h"

namespace tavel::testing {

// An empty value removes the variable on Windows.
void PutEnv(const std::string& variable, const std::optional<std::string>& value) {
  _putenv_s(variable.c_str(), value ? value->c_str() : "");
}

}  // namespace tavel::testing
