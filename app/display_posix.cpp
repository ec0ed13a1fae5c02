#include <cstdlib>

#include "app/display.h"

namespace tavel {
namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

// Qt aborts the program when its platform finds no display; a platform
// chosen by hand is left to Qt.
std::string MissingDisplay() {
  if (Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return {};
  return "no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set)";
}

}  // namespace tavel
