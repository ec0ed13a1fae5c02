/*
 * Runs the event loop: it waits with ppoll on the line and the signalfd, feeds bytes read from the
 * line to the loader, and acts on the events the loader returns. Transmissions are queued in the
 * paced writer under a fresh id and kept in inFlight_ until the writer reports that item done.
 * Only then does Finish report them as sent. Echo and noise bytes are queued under kUntracked, and
 * Finish reports only ids it finds in inFlight_. The loop ends on a stop signal, a line error or
 * hangup, or an Exit event once the writer has drained.
 */
#include "app/simulator.h"

#include "app/unique_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <span>
#include <utility>

namespace tavel::sim {
namespace {

// The writer id for bytes that have no transmission to report once written.
constexpr std::uint64_t kUntracked = 0;
// A pseudo-terminal that nobody reads fills up; older announcements are worth nothing.
constexpr std::size_t kUnreadLimit = 2048;

Micros MonotonicNow() {
  return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now().time_since_epoch());
}

std::optional<SysError> WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  const UniqueFd file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
  if (!file) {
    return ErrnoError("open " + path);
  }
  while (!bytes.empty()) {
    const ssize_t written = ::write(file.Get(), bytes.data(), bytes.size());
    if (written < 0) {
      SysError error = ErrnoError("write " + path);
      if (error.code == EINTR) {
        continue;
      }
      return error;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return std::nullopt;
}

// Reads one signalfd_siginfo record; a short or failed read gives the generic text "a signal".
std::string SignalName(int signalFd) {
  signalfd_siginfo info{};
  if (::read(signalFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
    return "a signal";
  }
  return ::strsignal(static_cast<int>(info.ssi_signo));
}

}  // namespace

Simulator::Simulator(const Options& options, Line line, Loader loader, Reporter& reporter)
    : options_(options),
      line_(std::move(line)),
      loader_(std::move(loader)),
      reporter_(reporter),
      writer_(options.pace) {}

int Simulator::Run(int signalFd) {
  // The greeting is sent once before the loop starts.
  Handle(loader_.Greet(MonotonicNow()));
  while (true) {
    Handle(loader_.Tick(MonotonicNow()));
    // Queued bytes are written before polling. The Exit check comes after this, so an exit waits
    // until the writer is empty.
    if (auto error = Flush()) {
      reporter_.Note(error->Message());
      return 1;
    }
    if (exitRequested_ && writer_.Empty()) {
      return exitCode_;
    }
    // POLLOUT is asked for only while a write has blocked; on a writable line it would otherwise
    // wake ppoll at once on every pass.
    const short lineEvents = static_cast<short>(POLLIN | (writeBlocked_ ? POLLOUT : 0));
    std::array<pollfd, 2> fds{{{line_.io.Get(), lineEvents, 0}, {signalFd, POLLIN, 0}}};
    const std::optional<timespec> timeout = PollTimeout(MonotonicNow());
    if (::ppoll(fds.data(), fds.size(), timeout ? &*timeout : nullptr, nullptr) < 0) {
      const SysError error = ErrnoError("ppoll");
      if (error.code == EINTR) {
        continue;
      }
      reporter_.Note(error.Message());
      return 1;
    }
    // The signal is checked before the line, so a stop wins even when input is pending.
    if ((fds[1].revents & POLLIN) != 0) {
      reporter_.Note("stopped by " + SignalName(signalFd));
      return 0;
    }
    if ((fds[0].revents & POLLOUT) != 0) {
      writeBlocked_ = false;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      if (auto error = ReadLine()) {
        reporter_.Note(error->Message());
        return 1;
      }
    } else if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
      reporter_.Note("the line " + line_.path + " hung up");
      return 1;
    }
  }
}

void Simulator::Handle(Events events) {
  for (Event& event : events) {
    std::visit([this](auto& item) { HandleEvent(item); }, event);
  }
}

void Simulator::HandleEvent(EchoBytes& echo) {
  writer_.Enqueue(kUntracked, std::move(echo.bytes), MonotonicNow());
}

void Simulator::HandleEvent(FrameReceived& frame) { reporter_.Received(frame); }

void Simulator::HandleEvent(Transmission& tx) {
  const Micros now = MonotonicNow();
  // When unread input has piled up beyond kUnreadLimit, it is dropped and the greeting is queued
  // again ahead of this transmission. The greeting's own transmissions come back here, but by then
  // the input has been flushed.
  if (const std::size_t discarded = DiscardUnreadInput(line_, kUnreadLimit); discarded > 0) {
    reporter_.Note("discarded " + std::to_string(discarded) + " bytes that nobody read");
    Handle(loader_.Greet(now));
  }
  if (!tx.noise.empty()) {
    writer_.Enqueue(kUntracked, tx.noise, now);
  }
  // A transmission with no wire bytes is reported at once, with both first and last byte stamped
  // now.
  if (tx.wire.empty()) {
    reporter_.Sent(tx, WrittenItem{kUntracked, now, now});
    return;
  }
  const std::uint64_t id = nextId_++;
  writer_.Enqueue(id, tx.wire, now);
  inFlight_.emplace(id, std::move(tx));
}

// A failed image write sets the exit code to 1 but keeps running, so a later Exit event returns 1.
void Simulator::HandleEvent(SaveImage& image) {
  reporter_.Note("image complete: " + std::to_string(image.bytes.size()) + " bytes from " +
                 std::to_string(image.blocks) + " blocks, " + std::to_string(image.missingBlocks) +
                 " missing");
  if (!options_.imageOut) {
    return;
  }
  if (auto error = WriteFile(*options_.imageOut, image.bytes)) {
    reporter_.Note(error->Message());
    exitCode_ = 1;
    return;
  }
  reporter_.Note("image written to " + *options_.imageOut);
}

void Simulator::HandleEvent(Exit&) { exitRequested_ = true; }

// EAGAIN and EINTR count as no data, not errors. A read of 0 bytes means the other end is gone and
// is reported as EIO.
std::optional<SysError> Simulator::ReadLine() {
  std::array<std::uint8_t, 4096> buffer{};
  const ssize_t count = ::read(line_.io.Get(), buffer.data(), buffer.size());
  if (count < 0) {
    SysError error = ErrnoError("read " + line_.path);
    if (error.code == EAGAIN || error.code == EINTR) {
      return std::nullopt;
    }
    return error;
  }
  if (count == 0) {
    return SysError{"read " + line_.path, EIO};
  }
  const std::span<const std::uint8_t> bytes{buffer.data(), static_cast<std::size_t>(count)};
  Handle(loader_.Receive(bytes, MonotonicNow()));
  return std::nullopt;
}

std::optional<SysError> Simulator::Flush() {
  while (!writeBlocked_) {
    // Stamped before the write: the peer may read and stamp the bytes before write() returns.
    const Micros now = MonotonicNow();
    const std::span<const std::uint8_t> bytes = writer_.Writable(now);
    if (bytes.empty()) {
      return std::nullopt;
    }
    // write may take only part of the bytes. Consume advances the writer by the count taken and
    // returns a WrittenItem once an item's last byte is out.
    const ssize_t written = ::write(line_.io.Get(), bytes.data(), bytes.size());
    if (written < 0) {
      SysError error = ErrnoError("write " + line_.path);
      // EAGAIN sets writeBlocked_, which ends this loop and makes Run poll for POLLOUT; EINTR
      // simply retries.
      if (error.code == EAGAIN) {
        writeBlocked_ = true;
      } else if (error.code != EINTR) {
        return error;
      }
      continue;
    }
    if (auto done = writer_.Consume(static_cast<std::size_t>(written), now)) {
      Finish(*done);
    }
  }
  return std::nullopt;
}

void Simulator::Finish(const WrittenItem& written) {
  const auto found = inFlight_.find(written.id);
  if (found == inFlight_.end()) {
    return;
  }
  reporter_.Sent(found->second, written);
  inFlight_.erase(found);
}

// Waits until the earlier of the loader's deadline and the writer's next wakeup. The writer is
// left out while blocked, because POLLOUT will wake the loop then. With neither, ppoll waits with
// no timeout. A past deadline is clamped to zero; for example, 1,500,000 µs ahead becomes {1 s,
// 500,000,000 ns}.
std::optional<timespec> Simulator::PollTimeout(Micros now) const {
  std::optional<Micros> wakeup = loader_.NextDeadline();
  if (!writeBlocked_) {
    if (const auto writerWakeup = writer_.NextWakeup(now)) {
      wakeup = wakeup ? std::min(*wakeup, *writerWakeup) : *writerWakeup;
    }
  }
  if (!wakeup) {
    return std::nullopt;
  }
  const Micros wait = std::max(*wakeup - now, Micros{0});
  return timespec{static_cast<time_t>(wait.count() / 1'000'000),
                  static_cast<long>(wait.count() % 1'000'000 * 1000)};
}

}  // namespace tavel::sim
