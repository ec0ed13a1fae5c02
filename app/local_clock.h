#pragma once

#include <ctime>

namespace tavel {

// The local calendar time, broken down, in whole seconds: the second shown
// is the one the system's full-resolution clock is in.
std::tm LocalClockNow();

}  // namespace tavel
