#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/offscreen_window.h"
#include "tests/support/sensor_line.h"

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
  // Opens a fake port whose behaviour the test controls.
  void OpenFake();
  void EnterLoader();                           // a 'B' frame through the poller
  void Tick(int times = 1);                     // poller ticks, run directly
  void Feed(const Bytes& bytes);                // into the fake port's receive queue
  std::vector<CommandView> SentFrames() const;  // everything written to the fake port
  std::vector<std::string> BoxTexts() const;

  FakePort::Shared fake;
};

}  // namespace tavel::testing
