#include "app/display.h"

namespace tavel {

// A Windows session always has its desktop.
std::string MissingDisplay() { return {}; }

}  // namespace tavel
