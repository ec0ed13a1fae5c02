#include "cli/session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "cli/outcome.h"
#include "ui/widgets/message_box.h"

namespace tavel::cli {
namespace {

using Clock = std::chrono::steady_clock;
using Span = std::chrono::duration<double>;

constexpr int kSpinMs = 20;
constexpr auto kProgressEvery = std::chrono::milliseconds(200);
constexpr int kTestFrames = 12;
constexpr double kBlockBytes = 128;

bool IsQuestion(const ui::BoxRequest& request) { return (request.flags & 0x0F) == ui::MB_YESNO; }

std::string BoxLine(const ui::BoxRequest& request) {
  if (request.caption.find_first_not_of(' ') == std::string::npos) return request.text;
  return request.caption + ": " + request.text;
}

}  // namespace

Session::Session(const Invocation& invocation, int port, Feedback feedback)
    : invocation_(invocation), port_(port), feedback_(std::move(feedback)), started_(Clock::now()) {
  ui::SetBoxResponder([this](const ui::BoxRequest& request) { return AnswerBox(request); });
  form_.OnResponse([this](char code) { OnResponse(code); });
  form_.SetEchoMode(invocation.echo);
  lastAnswer_ = started_;
}

Session::~Session() { ui::SetBoxResponder(nullptr); }

double Session::Seconds() const { return Span(Clock::now() - started_).count(); }

// A question is answered by --yes or --no; a box that stands for a failure
// ends the command, unless it was a question answered Yes.
int Session::AnswerBox(const ui::BoxRequest& request) {
  feedback_.message(BoxLine(request));
  const std::optional<int> code = CodeForBox(request.text);
  if (IsQuestion(request)) {
    if (invocation_.answer == Answer::Yes) return ui::IDYES;
    if (invocation_.answer == Answer::None)
      feedback_.message("tavel-tool: no --yes or --no for this question");
    if (!failure_) failure_ = code.value_or(kLinkErrors);
    return ui::IDNO;
  }
  if (code && !failure_) failure_ = code;
  return ui::IDOK;
}

// Any answer but the loader's announcement shows that the sensor follows.
void Session::OnResponse(char code) {
  ++seen_[code];
  if (code != 'B') lastAnswer_ = Clock::now();
  if (code == 'G' && seen_[code] == 1) uploadStarted_ = Clock::now();
  if (code == 'T' && seen_[code] == kTestFrames) linkTestErrors_ = form_.ErrorCount();
}

int Session::Seen(char code) const {
  const auto found = seen_.find(code);
  return found == seen_.end() ? 0 : found->second;
}

void Session::Status(const std::string& text) {
  StatusSample sample;
  sample.text = text;
  feedback_.status(sample);
}

void Session::ReportProgress() {
  const ProgressReading reading = form_.Progress();
  if (!reading.shown) return;
  const UploadCounts counts = form_.Counts();
  StatusSample sample;
  sample.text = reading.phase;
  sample.percent = reading.percent;
  if (Seen('G') == 0) {
    sample.done = Seen('T');
    sample.total = kTestFrames;
  } else {
    sample.done = counts.blocksSent;
    sample.total = counts.blockCount;
    const double seconds = Span(Clock::now() - uploadStarted_).count();
    const double bytes = std::min(counts.blocksSent * kBlockBytes, static_cast<double>(counts.imageSize));
    if (seconds > 0.5 && bytes > 0) {
      sample.bytesPerSecond = bytes / seconds;
      sample.secondsLeft = (counts.imageSize - bytes) / sample.bytesPerSecond;
    }
  }
  feedback_.status(sample);
}

std::optional<int> Session::Spin() {
  QTimer wake;
  wake.start(kSpinMs);
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (!failure_ && !form_.PortOpen()) failure_ = kLineLost;
  if (Clock::now() - reportedAt_ >= kProgressEvery) {
    reportedAt_ = Clock::now();
    ReportProgress();
  }
  return failure_;
}

int Session::Press(const std::function<void()>& press) {
  press();
  return failure_.value_or(kDone);
}

int Session::OpenPort() {
  Status("opening the port");
  form_.OpenPort(port_);
  if (failure_) return *failure_;
  return form_.PortOpen() ? kDone : kPortNotOpened;
}

int Session::WaitForLoader() {
  Status("waiting for the loader");
  const auto deadline = Clock::now() + Span(invocation_.waitLoaderSeconds);
  while (!form_.BootloaderMode()) {
    if (const std::optional<int> failure = Spin()) return *failure;
    if (Clock::now() >= deadline) return kNoLoader;
  }
  return kDone;
}

int Session::Exchange(const std::string& status, const std::function<void()>& press,
                      const std::function<bool()>& ended) {
  Status(status);
  seen_.clear();
  lastAnswer_ = Clock::now();
  press();
  const Span stall(invocation_.stallSeconds);
  for (;;) {
    if (failure_) return *failure_;
    if (ended()) return kDone;
    if (const std::optional<int> failure = Spin()) return *failure;
    if (Clock::now() - lastAnswer_ >= stall) return kStalled;
  }
}

void Session::ClosePort() { form_.ClosePort(); }

}  // namespace tavel::cli
