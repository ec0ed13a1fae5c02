#pragma once

#include "core/clock_settings.h"
#include "core/faults.h"
#include "core/framer.h"
#include "core/frames.h"
#include "core/image_assembler.h"
#include "core/line_timing.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace tavel::sim {

struct LoaderConfig {
  bool pace = false;
  Micros turnaround{0};
  bool echo = false;
  Micros announce{std::chrono::seconds{1}};  // 0: no announcements
  Micros rerequest{0};                       // 0: never re-request
  bool askStay = false;
  std::optional<std::size_t> imageSize;
  bool exitAfterQ = false;
};

// After this many re-requests in a row without a good frame the loader stops asking.
inline constexpr int kMaxRerequests = 20;

enum class RxStatus { Ok, Ignored, Incomplete, BadStart, BadChecksum, NonZeroReserved, NonZeroTrailer };

std::string_view ToString(RxStatus status);

struct EchoBytes {
  std::vector<std::uint8_t> bytes;
};

struct FrameReceived {
  std::vector<std::uint8_t> raw;
  Micros firstByte{};
  Micros lastByte{};
  RxStatus status = RxStatus::Ok;
  std::string note;
};

struct Transmission {
  char code = 0;
  ResponseBytes frame{};
  std::vector<std::uint8_t> noise;  // stray bytes sent before the frame
  std::vector<std::uint8_t> wire;   // what goes out of the frame after stall and drop faults
  std::vector<std::string> faults;
};

struct SaveImage {
  std::vector<std::uint8_t> bytes;
  std::size_t blocks = 0;
  std::size_t missingBlocks = 0;
};

struct Exit {};

using Event = std::variant<EchoBytes, FrameReceived, Transmission, SaveImage, Exit>;
using Events = std::vector<Event>;

// The sensor's loader: takes the bytes from the tool with the time they arrived and
// decides what goes back and when. It does no I/O; the caller wakes it at next_deadline().
class Loader {
 public:
  Loader(const LoaderConfig& config, const FaultInjector& faults);

  // 'b' with its text, then with ask_stay the 'Y' question: at start, and again
  // whenever the caller threw away a backlog that nobody had read.
  Events Greet(Micros now);
  Events Receive(std::span<const std::uint8_t> bytes, Micros now);
  Events Tick(Micros now);

  std::optional<Micros> NextDeadline() const;
  bool InLoader() const { return inLoader_; }

 private:
  struct PendingAnswer {
    std::optional<Command> command;  // none: the frame was faulty, answer 'R'
    Micros due;
  };

  void Accept(const ReceivedFrame& frame, Events& out);
  Micros AnswerTime(const ReceivedFrame& frame) const;
  void Answer(const Command& command, Micros now, Events& out);
  void AnswerClockSettings(const Command& command, Micros now, Events& out);
  void AnswerLinkTest(const Command& command, Micros now, Events& out);
  void AnswerUploadComplete(Micros now, Events& out);
  void LeaveLoader();
  void ReleaseDueAnswers(Micros now, Events& out);
  void RerequestIfStalled(Micros now, Events& out);
  void AnnounceIfIdle(Micros now, Events& out);
  void Send(char code, const Payload& payload, Micros now, Events& out);
  void SendFrame(char code, const ResponseBytes& frame, std::vector<std::string> faults, Micros now,
                 Events& out);
  bool Idle() const;
  std::optional<Micros> RerequestDeadline() const;

  LoaderConfig config_;
  FaultInjector faults_;
  CommandFramer framer_;
  ClockSettings clock_ = ClockSettings::Defaults();
  ImageAssembler image_;
  std::deque<PendingAnswer> pending_;
  bool inLoader_ = true;
  bool awaitingStay_ = false;
  std::optional<Micros> awaitingSince_;
  int rerequestsInARow_ = 0;
  Micros nextAnnounce_{};
};

}  // namespace tavel::sim
