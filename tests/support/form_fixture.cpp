/*
 * Drives the real window through its own controls. The port opens either on a pseudo-terminal's
 * COM number or on a memory port that PortOpener hands out. The poller runs by calling its timer
 * handler directly. Fed bytes land in the shared MemoryLine, and what the window wrote comes back
 * cut into 140-byte frames.
 */
#include "tests/support/form_fixture.h"

namespace tavel::testing {

void FormTest::SetUp() {
  CreateForm();
  form->Pause = [](int) {};
}

void FormTest::TearDown() { form.reset(); }

void FormTest::OpenPty(PtySensor& sensor) {
  form->lblPort->setText(QString::fromStdString(std::to_string(sensor.ComNumber())));
  form->Open_port->click();
  // If the open fails, the last box's text, when there is one, shows why.
  ASSERT_TRUE(form->IsPortOpen()) << (boxes.empty() ? "" : boxes.back().text);
}

void FormTest::OpenFake() {
  form->PortOpener = [this](const std::string& name) {
    OpenResult result;
    result.devicePath = name;
    result.port = std::make_unique<MemoryPort>(fake);
    return result;
  };
  form->lblPort->setText("3");
  form->Open_port->click();
  ASSERT_TRUE(form->IsPortOpen());
}

void FormTest::EnterLoader() {
  Feed(Response('B'));
  Tick();
  ASSERT_TRUE(form->Timer3->Enabled());
}

void FormTest::Tick(int times) {
  for (int i = 0; i < times; ++i) form->Timer1Timer(form->Timer1.get());
}

void FormTest::Feed(const Bytes& bytes) { fake.input.insert(fake.input.end(), bytes.begin(), bytes.end()); }

std::vector<CommandView> FormTest::SentFrames() const {
  std::vector<CommandView> frames;
  // Only whole frames count: 300 bytes written give two frames, and the last 20 bytes are left
  // out.
  for (std::size_t at = 0; at + 140 <= fake.written.size(); at += 140) {
    frames.push_back({Bytes(fake.written.begin() + static_cast<long>(at),
                            fake.written.begin() + static_cast<long>(at + 140))});
  }
  return frames;
}

std::vector<std::string> FormTest::BoxTexts() const {
  std::vector<std::string> texts;
  for (const auto& box : boxes) texts.push_back(box.text);
  return texts;
}

}  // namespace tavel::testing
