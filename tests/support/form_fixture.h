#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/memory_port.h"
#include "tests/support/offscreen_window.h"
#include "tests/support/pty_sensor.h"
#include "tests/support/sensor_frames.h"
#include "tests/support/window_actions.h"

namespace tavel::testing {

// The real window, with every message box recorded and answered (Yes/No
// boxes with `answer`, OK unless a test says otherwise), and the open pause
// of the port skipped.
class FormTest : public ::testing::Test, public OffscreenWindow {
 protected:
  FormTest() : OffscreenWindow(ui::IDOK) {}
  void SetUp() override;
  void TearDown() override;

  // Opens the port through the real window against a pseudo-terminal.
  void OpenPty(PtySensor& sensor);
  // Opens a memory port whose behaviour the test controls.
  void OpenFake();
  void EnterLoader();                           // a 'B' frame through the poller
  void Tick(int times = 1);                     // poller ticks, run directly
  void Feed(const Bytes& bytes);                // into the memory port's receive queue
  std::vector<CommandView> SentFrames() const;  // everything written to the memory port
  std::vector<std::string> BoxTexts() const;

  MemoryLine fake;
};

}  // namespace tavel::testing
