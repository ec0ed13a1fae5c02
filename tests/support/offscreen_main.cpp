// The main of every test program that hosts the window.

#include <gtest/gtest.h>

#include "tests/support/offscreen_window.h"

int main(int argc, char** argv) {
  tavel::testing::OffscreenApp app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
