/*
 * Runs one command on one port by driving the form headlessly: boxes the form raises go to
 * AnswerBox, response frames go to OnResponse, and both feed shared state (failure_, seen_, the
 * timestamps) that the wait loops read. Callers use OpenPort, WaitForLoader and Exchange (or
 * Press), and each returns kDone or the code of the first failure recorded. Spin does the waiting:
 * it runs the event loop in short slices and, between them, checks for an interruption, checks the
 * port and reports progress on a timer.
 */
#include "cli/session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "cli/interrupt.h"
#include "cli/outcome.h"
#include "ui/widgets/message_box.h"

namespace tavel::cli {
namespace {

using Clock = std::chrono::steady_clock;
using Span = std::chrono::duration<double>;

// Upper bound in milliseconds on one Spin slice, so limits and interrupts are checked even when no
// event arrives.
constexpr int kSpinMs = 20;
constexpr auto kProgressEvery = std::chrono::milliseconds(200);
constexpr int kTestFrames = 12;
constexpr double kBlockBytes = 128;

// The low four bits of the flags hold the button set, so a question is a box whose set is exactly
// MB_YESNO.
bool IsQuestion(const ui::BoxRequest& request) { return (request.flags & 0x0F) == ui::MB_YESNO; }

std::string BoxLine(const ui::BoxRequest& request) {
  if (request.caption.find_first_not_of(' ') == std::string::npos) return request.text;
  return request.caption + ": " + request.text;
}

// std::to_string gives six decimals; trailing zeros and then a bare point are cut, so 2.5 becomes
// "2.5" and 30 becomes "30".
std::string SecondsText(double seconds) {
  std::string text = std::to_string(seconds);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

Session::Session(const Invocation& invocation, const PortTarget& port, Feedback feedback)
    : invocation_(invocation), port_(port), feedback_(std::move(feedback)), started_(Clock::now()) {
  // The responder captures this, which is why the destructor hands it nullptr again.
  ui::SetBoxResponder([this](const ui::BoxRequest& request) { return AnswerBox(request); });
  form_.OnResponse([this](char code) { OnResponse(code); });
  form_.SetEchoMode(invocation.echo);
  lastAnswer_ = started_;
}

Session::~Session() { ui::SetBoxResponder(nullptr); }

double Session::Seconds() const { return Span(Clock::now() - started_).count(); }

std::optional<double> Session::UploadSeconds() const {
  if (!uploadStarted_ || !uploadEnded_) return std::nullopt;
  return Span(*uploadEnded_ - *uploadStarted_).count();
}

// The first failure is the one reported; what follows from it is not.
int Session::Fail(int code, std::string key, std::string text) {
  // Later calls keep the first failure and return its code, so a port-closed error that follows an
  // interrupt still reports the interrupt.
  if (!failure_) failure_ = Failure{code, std::move(key), std::move(text)};
  return failure_->code;
}

// A question is answered by --yes or --no; any other box stands for a
// failure, and one whose reason has no outcome fails the command all the same.
int Session::AnswerBox(const ui::BoxRequest& request) {
  const std::string line = BoxLine(request);
  if (IsQuestion(request) && invocation_.answer == Answer::Yes) {
    if (!invocation_.quiet) feedback_.message(line);
    return ui::IDYES;
  }
  // Every path past --yes prints the box and records a failure, so --no answers No but still ends
  // the command with the reason's code.
  feedback_.message(line);
  if (IsQuestion(request) && invocation_.answer == Answer::None) {
    feedback_.message("tavel-cli: no --yes or --no for this question");
  }
  Fail(CodeForReason(request.reason).value_or(kFailed), std::string(ErrorKey(request.reason)), line);
  return IsQuestion(request) ? ui::IDNO : ui::IDOK;
}

// Any answer but the loader's announcement shows that the sensor follows.
void Session::OnResponse(char code) {
  ++seen_[code];
  const Clock::time_point now = Clock::now();
  // 'B' frames leave lastAnswer_ as it was, so they do not hold off the stall limit in Exchange.
  if (code != 'B') lastAnswer_ = now;
  // Only the first 'G' sets the upload start, and a 'Q' counts as its end only once that start
  // exists.
  if (code == 'G' && !uploadStarted_) uploadStarted_ = now;
  if (code == 'Q' && uploadStarted_) uploadEnded_ = now;
  // On exactly the kTestFrames-th 'T' of this exchange, the form's error count and the time since
  // the exchange began are kept; from then on ReportProgress shows the upload.
  if (code == 'T' && seen_[code] == kTestFrames) {
    linkTestErrors_ = form_.ErrorCount();
    linkTestSeconds_ = Span(now - exchangeStarted_).count();
  }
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

// The link test counts its frames until it has ended; the upload its blocks.
void Session::ReportProgress() {
  const ProgressReading reading = form_.Progress();
  if (!reading.shown) return;
  const UploadCounts counts = form_.Counts();
  StatusSample sample;
  sample.text = reading.phase;
  sample.percent = reading.percent;
  // Until the link test has ended, the counts are its frames out of kTestFrames; after it, they
  // are the form's block counts.
  if (!linkTestErrors_) {
    sample.done = Seen('T');
    sample.total = kTestFrames;
  } else {
    sample.done = counts.blocksSent;
    sample.total = counts.blockCount;
    const double seconds = uploadStarted_ ? Span(Clock::now() - *uploadStarted_).count() : 0;
    // Blocks times kBlockBytes, capped at the image size since the last block may be short: 100
    // blocks in 10 s with a 25600-byte image give 12800 bytes, 1280 B/s and 10 s left.
    const double bytes = std::min(counts.blocksSent * kBlockBytes, static_cast<double>(counts.imageSize));
    // Rate and time left stay unknown (0 and -1) until half a second of upload has passed and some
    // bytes are sent.
    if (seconds > 0.5 && bytes > 0) {
      sample.bytesPerSecond = bytes / seconds;
      sample.secondsLeft = (counts.imageSize - bytes) / sample.bytesPerSecond;
    }
  }
  feedback_.status(sample);
}

void Session::NoteInterrupt() {
  if (const int code = InterruptCode(); code != 0) {
    Fail(code, "interrupted", code == kInterrupted ? "interrupted (SIGINT)" : "interrupted (SIGTERM)");
  }
}

std::optional<int> Session::Spin() {
  // The timer's tick makes processEvents, which waits for more events, return within about kSpinMs
  // even when the port is silent.
  QTimer wake;
  wake.start(kSpinMs);
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  NoteInterrupt();
  // Checked only while no failure is recorded, so a box that closed the port keeps its own code.
  if (!failure_ && !form_.PortOpen()) Fail(kLineLost, "port-closed", "the port was closed");
  // reportedAt_ starts at the clock's epoch, so the first Spin reports at once; after that it
  // reports at most every kProgressEvery.
  if (Clock::now() - reportedAt_ >= kProgressEvery) {
    reportedAt_ = Clock::now();
    ReportProgress();
  }
  if (!failure_) return std::nullopt;
  return failure_->code;
}

int Session::Press(const std::function<void()>& press) {
  press();
  return failure_ ? failure_->code : kDone;
}

// An interruption that came while the program started opens nothing.
int Session::OpenPort() {
  NoteInterrupt();
  if (failure_) return failure_->code;
  Status("opening the port");
  form_.OpenPort(port_);
  // A box raised while opening has already recorded its failure through AnswerBox, and that code
  // wins over the generic port-open-failed.
  if (failure_) return failure_->code;
  return form_.PortOpen() ? kDone : Fail(kPortNotOpened, "port-open-failed", "the port did not open");
}

int Session::WaitForLoader() {
  Status("waiting for the loader");
  // The deadline counts from this status line; Spin keeps running events until BootloaderMode
  // holds or the deadline passes.
  const auto deadline = Clock::now() + Span(invocation_.waitLoaderSeconds);
  while (!form_.BootloaderMode()) {
    if (const std::optional<int> failure = Spin()) return *failure;
    if (Clock::now() >= deadline) {
      return Fail(kNoLoader, "no-loader",
                  "no loader announcement within " + SecondsText(invocation_.waitLoaderSeconds) + " s");
    }
  }
  return kDone;
}

int Session::Exchange(const std::string& status, const std::function<void()>& press,
                      const std::function<bool()>& ended) {
  Status(status);
  // Cleared so Seen and the 'T' count start from this exchange; both times are reset before press
  // so the stall limit runs from the press.
  seen_.clear();
  exchangeStarted_ = lastAnswer_ = Clock::now();
  press();
  const Span stall(invocation_.stallSeconds);
  for (;;) {
    // Failure is tested before ended, so a box raised during press or the last Spin ends the
    // exchange with its code even if the end condition also holds.
    if (failure_) return failure_->code;
    if (ended()) return kDone;
    if (const std::optional<int> failure = Spin()) return *failure;
    // The stall limit counts from the last answer other than 'B', not from the start of the
    // exchange.
    if (Clock::now() - lastAnswer_ >= stall) {
      return Fail(kStalled, "stalled",
                  "the sensor did not answer for " + SecondsText(invocation_.stallSeconds) + " s");
    }
  }
}

void Session::ClosePort() { form_.ClosePort(); }

}  // namespace tavel::cli
