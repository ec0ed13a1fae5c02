#pragma once

#include <string>

namespace tavel {

// Why the window cannot be shown here, in one line; empty when it can.
std::string MissingDisplay();

}  // namespace tavel
