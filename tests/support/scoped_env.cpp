/*
 * Keeps the variable's earlier value and puts it back, or removes the variable, when the scope
 * ends.
 */
#include "tests/support/scoped_env.h"

#include <cstdlib>

namespace tavel::testing {

ScopedEnv::ScopedEnv(const char* variable, const std::optional<std::string>& value) : variable_(variable) {
  // Read before PutEnv overwrites it; an unset variable leaves old_ empty, so the destructor
  // removes it.
  if (const char* old = std::getenv(variable)) old_ = old;
  PutEnv(variable_, value);
}

ScopedEnv::~ScopedEnv() { PutEnv(variable_, old_); }

}  // namespace tavel::testing
