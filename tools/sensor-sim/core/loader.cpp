/*
 * Simulates the sensor's loader as an event machine that does no I/O. Receive echoes bytes, runs
 * them through the framer and queues an answer for each decoded frame, due at its arrival time
 * plus the turnaround. Tick releases due answers, re-requests when an expected frame stalls, and
 * announces when idle. Every outgoing frame passes through SendFrame, which applies the injected
 * faults and sets the next announcement time and the re-request wait. After 'x' the queue is
 * emptied and timers stop, so the caller must keep calling Tick at NextDeadline only while frames
 * are still answered.
 */
#include "core/loader.h"

#include "core/commands.h"
#include "core/cp1251.h"
#include "core/wire.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace tavel::sim {
namespace {

constexpr std::string_view kGreeting = "Загрузчик Tavel готов";
constexpr std::string_view kStayQuestion = "Остаться в режиме загрузчика?";
// A stalled answer puts only the first half of its frame bytes on the wire.
constexpr std::size_t kStallAfter = kResponseFrameSize / 2;
// How many leading command-data bytes the 'p', 'i' and 'z' answers copy back; the rest of each
// payload stays zero.
constexpr std::size_t kSettingsBytes = 5;
constexpr std::size_t kDeviceIdBytes = 2;
constexpr std::size_t kExtendedParamBytes = 24;

// Only after sending one of these codes does the loader start the re-request wait; 'R' is among
// them, so each re-request restarts the wait for the next one.
bool AwaitsNextFrame(char code) { return code == 'G' || code == 'N' || code == 'T' || code == 'R'; }

// Bytes past `count` keep the zero they got from value-initialisation.
Payload PrefixPayload(const CommandData& data, std::size_t count) {
  Payload payload{};
  std::copy_n(data.begin(), count, payload.begin());
  return payload;
}

// The value goes into the first `width` bytes through WriteLe; the rest of the payload stays zero.
Payload NumberPayload(std::uint32_t value, std::size_t width) {
  Payload payload{};
  WriteLe(payload, 0, width, value);
  return payload;
}

// One status per framer fault; the trailing return is reached only by a value outside the
// enumerators.
RxStatus StatusOf(FrameFault fault) {
  switch (fault) {
    case FrameFault::BadStart: return RxStatus::BadStart;
    case FrameFault::BadChecksum: return RxStatus::BadChecksum;
    case FrameFault::NonZeroReserved: return RxStatus::NonZeroReserved;
    case FrameFault::NonZeroTrailer: return RxStatus::NonZeroTrailer;
  }
  return RxStatus::BadChecksum;
}

}  // namespace

// Fault statuses reuse the framer's own wording, so received and decoded faults read alike in the
// log.
std::string_view ToString(RxStatus status) {
  switch (status) {
    case RxStatus::Ok: return "ok";
    case RxStatus::Ignored: return "ignored, loader left";
    case RxStatus::Incomplete: return "incomplete";
    case RxStatus::BadStart: return ToString(FrameFault::BadStart);
    case RxStatus::BadChecksum: return ToString(FrameFault::BadChecksum);
    case RxStatus::NonZeroReserved: return ToString(FrameFault::NonZeroReserved);
    case RxStatus::NonZeroTrailer: return ToString(FrameFault::NonZeroTrailer);
  }
  return "unknown";
}

Loader::Loader(const LoaderConfig& config, const FaultInjector& faults) : config_(config), faults_(faults) {}

// Setting awaitingStay_ makes later idle announcements repeat 'Y' instead of 'B' until an 's'
// command clears it.
Events Loader::Greet(Micros now) {
  Events out;
  Send('b', TextPayload(kGreeting), now, out);
  if (config_.askStay) {
    awaitingStay_ = true;
    Send('Y', TextPayload(kStayQuestion), now, out);
  }
  return out;
}

// Each incoming chunk pushes the next announcement to at least `announce` after now, never
// earlier, so the loader does not announce while the tool is still sending.
Events Loader::Receive(std::span<const std::uint8_t> bytes, Micros now) {
  Events out;
  if (config_.echo && !bytes.empty()) {
    out.push_back(EchoBytes{{bytes.begin(), bytes.end()}});
  }
  nextAnnounce_ = std::max(nextAnnounce_, now + config_.announce);
  // One chunk may complete zero, one or several frames; an unfinished tail stays in the framer and
  // counts as a partial frame.
  for (const ReceivedFrame& frame : framer_.Push(bytes, now)) {
    Accept(frame, out);
  }
  return out;
}

// Due answers go first, so the awaitingSince_ and nextAnnounce_ values they set are already in
// place when the re-request and announce checks run in the same tick.
Events Loader::Tick(Micros now) {
  Events out;
  ReleaseDueAnswers(now, out);
  RerequestIfStalled(now, out);
  AnnounceIfIdle(now, out);
  return out;
}

// Earliest of the re-request deadline, the head answer's due time and the next announcement; an
// announcement time already in the past asks for an immediate tick, where AnnounceIfIdle either
// sends or postpones it.
std::optional<Micros> Loader::NextDeadline() const {
  std::optional<Micros> deadline = RerequestDeadline();
  const auto consider = [&deadline](Micros at) { deadline = deadline ? std::min(*deadline, at) : at; };
  if (!pending_.empty()) {
    consider(pending_.front().due);
  }
  if (inLoader_ && config_.announce > Micros{0}) {
    consider(nextAnnounce_);
  }
  return deadline;
}

// Any frame, good or faulty, ends the re-request wait, but only a good command resets the
// re-request count. After the loader is left, faulty frames keep their fault status and nothing is
// queued for them.
void Loader::Accept(const ReceivedFrame& frame, Events& out) {
  FrameReceived event{
      {frame.bytes.begin(), frame.bytes.end()}, frame.firstByte, frame.lastByte, RxStatus::Ok, {}};
  awaitingSince_.reset();
  if (const auto* fault = std::get_if<FrameFault>(&frame.decoded)) {
    event.status = StatusOf(*fault);
    if (inLoader_) {
      // No command: when released this frame is answered with 'R'.
      pending_.push_back({std::nullopt, AnswerTime(frame)});
    }
  } else {
    const Command& command = std::get<Command>(frame.decoded);
    // The note is filled even when the command will be ignored.
    event.note = Describe(command);
    rerequestsInARow_ = 0;
    if (inLoader_) {
      pending_.push_back({command, AnswerTime(frame)});
    } else {
      event.status = RxStatus::Ignored;
    }
  }
  out.push_back(std::move(event));
}

// With pacing, an answer is never due before a full command frame could have crossed the line,
// even if its bytes arrived in a burst; the turnaround is added in both cases.
Micros Loader::AnswerTime(const ReceivedFrame& frame) const {
  const Micros arrived =
      config_.pace ? std::max(frame.lastByte, frame.firstByte + AirTime(kCommandFrameSize)) : frame.lastByte;
  return arrived + config_.turnaround;
}

// 's' is only consumed and never answered. The repeat fault is checked before the switch, so a
// replaced command also loses its side effect: 'x' does not leave, 'n' stores no block, 'g' does
// not reset.
void Loader::Answer(const Command& command, Micros now, Events& out) {
  if (command.code == 's') {
    awaitingStay_ = false;
    return;
  }
  if (faults_.ReplaceWithRepeat()) {
    SendFrame('R', EncodeResponse('R', Payload{}), {"repeat"}, now, out);
    return;
  }
  switch (command.code) {
    case 'p': Send('P', PrefixPayload(command.data, kSettingsBytes), now, out); break;
    case 'i': Send('I', PrefixPayload(command.data, kDeviceIdBytes), now, out); break;
    case 'j': AnswerClockSettings(command, now, out); break;
    case 'z': Send('Z', PrefixPayload(command.data, kExtendedParamBytes), now, out); break;
    case 't': AnswerLinkTest(command, now, out); break;
    case 'g':
      // 'g' starts a new upload, so blocks from an earlier one are dropped.
      image_.Reset();
      Send('G', Payload{}, now, out);
      break;
    case 'n':
      // The block lands at the index the tool sent; the answer echoes that index in two bytes.
      image_.Store(command.number, command.data);
      Send('N', NumberPayload(command.number, 2), now, out);
      break;
    case 'q': AnswerUploadComplete(now, out); break;
    case 'x':
      // 'O' goes out before LeaveLoader, which then clears the queue, so answers queued behind 'x'
      // are never sent.
      Send('O', Payload{}, now, out);
      LeaveLoader();
      break;
    // Any unknown code is answered with 'F'.
    default: Send('F', Payload{}, now, out); break;
  }
}

// The reply is built from clock_.Encode() after Apply, so it carries the stored settings rather
// than the request bytes.
void Loader::AnswerClockSettings(const Command& command, Micros now, Events& out) {
  clock_.Apply(std::span<const std::uint8_t, kClockRecordSize>{command.data.data(), kClockRecordSize});
  const ClockRecord record = clock_.Encode();
  Payload payload{};
  std::copy(record.begin(), record.end(), payload.begin());
  Send('J', payload, now, out);
}

// The whole payload comes back; with the bad-sum fault the sum is bitwise inverted, e.g. 0x1234
// becomes 0xEDCB, and the frame is still sent, tagged "bad-sum".
void Loader::AnswerLinkTest(const Command& command, Micros now, Events& out) {
  const Payload payload = PrefixPayload(command.data, kPayloadSize);
  std::uint16_t sum = PayloadChecksum(payload);
  std::vector<std::string> faults;
  if (faults_.CorruptSum()) {
    sum = static_cast<std::uint16_t>(~sum);
    faults.emplace_back("bad-sum");
  }
  SendFrame('T', EncodeResponse('T', payload, sum), std::move(faults), now, out);
}

// SaveImage is emitted before 'Q', and 'Q' carries the byte length of the image after any cut to
// imageSize, in four bytes; Exit, when configured, follows the answer.
void Loader::AnswerUploadComplete(Micros now, Events& out) {
  SaveImage save{image_.Image(config_.imageSize), image_.BlockCount(), image_.MissingBlocks()};
  const auto size = static_cast<std::uint32_t>(save.bytes.size());
  out.push_back(std::move(save));
  Send('Q', NumberPayload(size, 4), now, out);
  if (config_.exitAfterQ) {
    out.push_back(Exit{});
  }
}

// After this InLoader() is false, and no answers, announcements or re-requests are produced;
// Receive still echoes and reports frames.
void Loader::LeaveLoader() {
  inLoader_ = false;
  pending_.clear();
  awaitingSince_.reset();
}

// Answers go out in queue order, each stamped with `now` rather than its due time; if one of them
// leaves the loader, the emptied queue ends the loop.
void Loader::ReleaseDueAnswers(Micros now, Events& out) {
  while (!pending_.empty() && pending_.front().due <= now) {
    const PendingAnswer item = pending_.front();
    pending_.pop_front();
    if (item.command) {
      Answer(*item.command, now, out);
    } else {
      Send('R', Payload{}, now, out);
    }
  }
}

// No re-request while an answer is queued, since that answer restarts the wait itself. A partial
// frame is timed from its last byte; otherwise the wait runs from the end of the last 'G', 'N',
// 'T' or 'R' sent. Example: rerequest 500 ms, 'N' ends at 10.000 s, deadline 10.500 s.
std::optional<Micros> Loader::RerequestDeadline() const {
  if (config_.rerequest <= Micros{0} || !inLoader_ || !pending_.empty()) {
    return std::nullopt;
  }
  if (framer_.HasPartial()) {
    return framer_.PartialLastByte() + config_.rerequest;
  }
  if (awaitingSince_) {
    return *awaitingSince_ + config_.rerequest;
  }
  return std::nullopt;
}

void Loader::RerequestIfStalled(Micros now, Events& out) {
  const std::optional<Micros> deadline = RerequestDeadline();
  if (!deadline || now < *deadline) {
    return;
  }
  if (framer_.HasPartial()) {
    // The unfinished bytes are discarded from the framer and reported as an Incomplete frame.
    PartialFrame partial = framer_.TakePartial();
    out.push_back(FrameReceived{
        std::move(partial.bytes), partial.firstByte, partial.lastByte, RxStatus::Incomplete, {}});
  }
  awaitingSince_.reset();
  // Once the cap is reached no 'R' is sent and awaitingSince_ stays cleared, so no new deadline
  // arises until a frame arrives or an expecting code is sent.
  if (rerequestsInARow_ < kMaxRerequests) {
    ++rerequestsInARow_;
    Send('R', Payload{}, now, out);
  }
}

void Loader::AnnounceIfIdle(Micros now, Events& out) {
  if (!inLoader_ || config_.announce <= Micros{0} || now < nextAnnounce_) {
    return;
  }
  // Busy with a queued answer or a half-received frame: postpone by a full interval rather than
  // interrupt.
  if (!Idle()) {
    nextAnnounce_ = now + config_.announce;
    return;
  }
  if (awaitingStay_) {
    Send('Y', TextPayload(kStayQuestion), now, out);
  } else {
    Send('B', Payload{}, now, out);
  }
}

bool Loader::Idle() const { return pending_.empty() && !framer_.HasPartial(); }

// Plain frames start with no fault tags; SendFrame adds any it injects.
void Loader::Send(char code, const Payload& payload, Micros now, Events& out) {
  SendFrame(code, EncodeResponse(code, payload), {}, now, out);
}

void Loader::SendFrame(char code, const ResponseBytes& frame, std::vector<std::string> faults, Micros now,
                       Events& out) {
  // Noise, Stall and Drop are asked in this order for every frame, which keeps the seeded faults
  // repeatable.
  Transmission tx{code, frame, faults_.Noise(), {}, std::move(faults)};
  std::span<const std::uint8_t> wire{frame};
  if (faults_.Stall(code)) {
    wire = wire.first(kStallAfter);
    tx.faults.emplace_back("stall");
  }
  // Drop works on the frame after any stall cut, so both faults can hit one answer.
  tx.wire = faults_.Drop(wire);
  if (const std::size_t dropped = wire.size() - tx.wire.size(); dropped > 0) {
    // Tagged with the count, e.g. "drop:3".
    tx.faults.push_back("drop:" + std::to_string(dropped));
  }
  // With pacing, the frame ends after its noise and wire bytes at line speed, e.g. 20 bytes take
  // 20 * 10 * 1,000,000 / 4800 = 41,666 µs; the next announcement and the re-request wait are
  // timed from that end.
  const Micros end = now + (config_.pace ? AirTime(tx.noise.size() + tx.wire.size()) : Micros{0});
  nextAnnounce_ = end + config_.announce;
  if (AwaitsNextFrame(code)) {
    awaitingSince_ = end;
  }
  out.push_back(std::move(tx));
}

}  // namespace tavel::sim
