#pragma once

namespace tavel::ui {

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
int GetSystemMetrics(int index);
// Tests give the screen a size of their choosing; 0 x 0 restores the real one.
void OverrideScreenSize(int width, int height);

}  // namespace tavel::ui
