/*
 * Drives the real window offscreen against a simulator in a temporary ports directory. The
 * constructor waits for the first-paint port scan before setting the port number. StartSim starts
 * a simulator that writes a trace and the received image. Spin pumps a local event loop while
 * polling a predicate. Upload classifies how an upload ended by watching the form's upload fields
 * and the box counters.
 */
#include "bench/bench_window.h"

#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <tuple>

#include "tests/support/byte_files.h"

namespace tavel::bench {

namespace fs = std::filesystem;

namespace {

const std::string kLimitBox = "Много ошибок!";

}  // namespace

const char* Name(Outcome outcome) {
  switch (outcome) {
    case Outcome::Done: return "done";
    case Outcome::RepeatLimit: return "repeat-limit";
    case Outcome::Stuck: return "stuck";
    case Outcome::NotStarted: return "not-started";
  }
  // Reached only for a value outside the enum.
  return "?";
}

Bench::Bench(std::string simPath, bool keep)
    : OffscreenWindow([this](const ui::BoxRequest& request) {
        ++boxCount;
        if (request.text.rfind(kLimitBox, 0) == 0) ++limitBoxes;
        return (request.flags & 0x0F) == ui::MB_YESNO ? ui::IDYES : ui::IDOK;
      }),
      keep_(keep),
      simPath_(std::move(simPath)) {
  CreateForm();
  // The port scan that follows the first paint clears the port field.
  form->lblPort->setText("-");
  form->show();
  Spin([&] { return form->lblPort->text().toStdString().empty(); }, 5000, 1);
  form->lblPort->setText(QString::fromStdString(std::to_string(kCom)));
}

Bench::~Bench() {
  // The form goes before the simulator. Keeping the directory is done only after both are gone.
  form.reset();
  sim.reset();
  if (keep_) {
    ports_.Keep();
    std::printf("  kept %s\n", ports_.Path().c_str());
  }
}

bool Bench::StartSim(std::vector<std::string> args) {
  // Any earlier simulator is stopped first. The old out.bin is removed so that Upload sees only
  // this run's image; the error for a missing file is ignored.
  sim.reset();
  std::error_code ignored;
  fs::remove(Out(), ignored);
  args.insert(args.end(), {"--frames-json", Trace(), "--image-out", Out()});
  sim = std::make_unique<testing::SimOnPort>(simPath_, ports_.Path(), kCom, args);
  return sim->Ready();
}

bool Bench::Spin(const std::function<bool()>& done, int limitMs, int stepMs) {
  // When done already holds, no loop runs. Otherwise each tick checks done, then the deadline, so
  // the limit can overrun by up to one step.
  if (done()) return true;
  QEventLoop loop;
  QTimer step;
  bool met = false;
  const double until = WallSeconds() + limitMs / 1000.0;
  QObject::connect(&step, &QTimer::timeout, [&] {
    if (done()) {
      met = true;
      loop.quit();
    } else if (WallSeconds() >= until) {
      loop.quit();
    }
  });
  step.start(stepMs);
  loop.exec();
  return met;
}

bool Bench::OpenInLoader() {
  // Open_portClick toggles the port, so it is called only while the port is closed. Loader mode
  // counts as reached when Timer3 is enabled within 5 s.
  if (!form->IsPortOpen()) form->Open_portClick(nullptr);
  return form->IsPortOpen() && Spin([&] { return form->Timer3->Enabled(); }, 5000);
}

void Bench::ClosePort() {
  if (form->IsPortOpen()) form->Open_portClick(nullptr);
}

Outcome Bench::Upload(const Bytes& image, int limitMs, int stallMs, int stepMs) {
  testing::WriteFile(Path("image.bin"), image);
  if (!form->LoadFirmwareImage(Path("image.bin"))) return Outcome::NotStarted;
  const int limitBefore = limitBoxes;
  form->ButChangeSWClick(nullptr);
  // The upload counts as started only if Open_port is disabled right after the click.
  if (form->Open_port->isEnabled()) return Outcome::NotStarted;
  Outcome outcome = Outcome::Stuck;
  // The −1 values make the first poll record the state and start the stall clock.
  auto state = std::make_tuple(-1, -1, -1, -1);
  double changed = WallSeconds();
  Spin(
      [&] {
        // The order matters: a repeat-limit box wins over a finished image. A stall ends the wait
        // with Stuck, and so does reaching limitMs.
        if (limitBoxes > limitBefore) {
          outcome = Outcome::RepeatLimit;
          return true;
        }
        if (form->Open_port->isEnabled() && fs::exists(Out())) {
          outcome = Outcome::Done;
          return true;
        }
        const auto now = std::make_tuple(int{form->BlockIndex}, int{form->TestIndex}, int{form->ErrorCount},
                                         int{form->PendingAction});
        if (now != state) {
          state = now;
          changed = WallSeconds();
        }
        return WallSeconds() - changed > stallMs / 1000.0;
      },
      limitMs, stepMs);
  return outcome;
}

}  // namespace tavel::bench
