/*
 * Runs the simulator binary as a child process and talks to it as the tool would, over the
 * pseudo-terminal that its COMnn symlink points at. ToolPort opens the link and sends 140-byte
 * command frames. It cuts the incoming bytes into 71-byte responses that begin with '~', where
 * byte 5 holds the response code. The first test checks the banner and the link, a greeting, an
 * announcement, and two answered commands across a reopen. It also checks a clean exit and the
 * removal of the link. The second test checks that a tool opening late still reads the greeting
 * first.
 */
#include "sim_fixtures.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

namespace tavel::sim {
namespace {

namespace fs = std::filesystem;
using testing::SimProcess;
using testing::TempDir;
using Clock = std::chrono::steady_clock;
using Response = std::array<std::uint8_t, 71>;

// Every wait for a response or a log line gives up after this long, so a silent simulator fails
// the test instead of hanging it.
constexpr auto kPatience = std::chrono::seconds{5};

bool WaitReadable(int fd, Clock::time_point deadline) {
  // Milliseconds are truncated, so with under 1 ms left the function reports not readable without
  // polling. A poll result of 0 (timeout) or -1 (error) also gives false.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  pollfd entry{fd, POLLIN, 0};
  return left.count() > 0 && ::poll(&entry, 1, static_cast<int>(left.count())) == 1;
}

// The tool's side of the line, reading whole response frames.
class ToolPort {
 public:
  // O_NOCTTY keeps the pty from becoming the test's controlling terminal. O_NONBLOCK is harmless
  // for reads, because every read follows a poll that reported data.
  explicit ToolPort(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
  ~ToolPort() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  ToolPort(const ToolPort&) = delete;
  ToolPort& operator=(const ToolPort&) = delete;

  bool IsOpen() const { return fd_ >= 0; }

  bool Send(const fixtures::Frame& frame) {
    return ::write(fd_, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size());
  }

  std::optional<Response> NextResponse() {
    const auto deadline = Clock::now() + kPatience;
    while (true) {
      // Bytes before the next '~' are dropped, so leftovers or noise ahead of a frame are skipped.
      // When there is no '~' at all, the whole buffer goes.
      const auto start = std::find(buffer_.begin(), buffer_.end(), '~');
      buffer_.erase(buffer_.begin(), start);
      // Only a full 71 bytes make a response; a partial frame stays buffered until more arrives.
      if (buffer_.size() >= 71) {
        Response response{};
        std::copy_n(buffer_.begin(), 71, response.begin());
        buffer_.erase(buffer_.begin(), buffer_.begin() + 71);
        return response;
      }
      // The deadline is set once per call, so several partial reads share the same 5 s.
      if (!WaitReadable(fd_, deadline)) {
        return std::nullopt;
      }
      std::array<std::uint8_t, 512> chunk{};
      const ssize_t count = ::read(fd_, chunk.data(), chunk.size());
      // A count of 0 means end of file and a negative count means a read error; both end the wait.
      if (count <= 0) {
        return std::nullopt;
      }
      buffer_.insert(buffer_.end(), chunk.begin(), chunk.begin() + count);
    }
  }

  // Skips announcements; fails on anything else that is not `code`.
  std::optional<Response> Answer(char code) {
    while (auto response = NextResponse()) {
      // 'B' responses are skipped as announcements, which can arrive between a command and its
      // answer.
      if ((*response)[5] == code) {
        return response;
      }
      if ((*response)[5] != 'B') {
        ADD_FAILURE() << "unexpected response " << static_cast<char>((*response)[5]);
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

 private:
  int fd_;
  std::vector<std::uint8_t> buffer_;
};

TEST(SensorSimProcess, ServesTheToolThroughItsPortLinkAndCleansUp) {
  const TempDir ports{"tavel-sim"};
  SimProcess sim{TAVEL_SIM_BINARY, ports.Path().string(), {"--com", "42", "--announce-ms", "100", "--quiet"}};
  ASSERT_TRUE(sim.Running());
  const std::string banner = sim.FirstLine();
  const fs::path link = ports.Path() / "COM42";
  // rfind from position 0 is a prefix test: the banner must start with this text.
  ASSERT_EQ(banner.rfind("tavel-sensor-sim: COM42 -> /dev/pts/", 0), 0u) << banner;
  // The link must point at the very device that the banner names.
  EXPECT_EQ(fs::read_symlink(link).string(), banner.substr(banner.find("/dev/")));

  {
    ToolPort port{link};
    ASSERT_TRUE(port.IsOpen());
    const auto greeting = port.NextResponse();
    ASSERT_TRUE(greeting.has_value());
    EXPECT_EQ((*greeting)[5], 'b');
    const auto announcement = port.NextResponse();
    ASSERT_TRUE(announcement.has_value());
    // With --announce-ms 100, an announcement follows the greeting.
    EXPECT_EQ((*announcement)[5], 'B');

    const std::array<std::uint8_t, 5> settings{'1', '0', '3', 'G', 'P'};
    ASSERT_TRUE(port.Send(fixtures::CommandFrame('p', 1, 5, settings)));
    const auto answer = port.Answer('P');
    ASSERT_TRUE(answer.has_value());
    // The 'P' answer carries the five settings bytes back at offsets 6 to 10.
    EXPECT_TRUE(std::equal(settings.begin(), settings.end(), answer->begin() + 6));
  }
  {
    // A second open of the same link must still be served after the first port has closed.
    ToolPort reopened{link};
    ASSERT_TRUE(reopened.IsOpen());
    ASSERT_TRUE(reopened.Send(fixtures::CommandFrame('i', 0, 2)));
    EXPECT_TRUE(reopened.Answer('I').has_value());
  }

  EXPECT_EQ(sim.Stop(), 0);
  // symlink_status looks at the link itself, so this passes only if the simulator removed the
  // link, not merely if its target is gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

bool FileMentions(const fs::path& path, std::string_view text) {
  const auto deadline = Clock::now() + kPatience;
  // Rereads the whole file every 20 ms, since the simulator may still be writing it.
  while (Clock::now() < deadline) {
    std::ifstream file{path};
    std::stringstream content;
    content << file.rdbuf();
    if (content.str().find(text) != std::string::npos) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds{20});
  }
  return false;
}

TEST(SensorSimProcess, ToolThatOpensLateStillFindsTheGreetingFirst) {
  const TempDir ports{"tavel-sim"};
  const fs::path log = ports.Path() / "sim.log";
  SimProcess sim{
      TAVEL_SIM_BINARY, ports.Path().string(), {"--announce-ms", "2", "--quiet", "--log-file", log.string()}};
  ASSERT_TRUE(sim.Running());
  sim.FirstLine();
  // Announcing every 2 ms with nobody on the line, the simulator logs output that went unread.
  // Waiting for that line proves that announcements piled up before the tool opens the port.
  ASSERT_TRUE(FileMentions(log, "bytes that nobody read"));

  // Without --com, the test expects the link to be named COM100.
  ToolPort port{ports.Path() / "COM100"};
  ASSERT_TRUE(port.IsOpen());
  const auto first = port.NextResponse();
  ASSERT_TRUE(first.has_value());
  // Despite the unread announcements from earlier, the first response seen must be the greeting.
  EXPECT_EQ((*first)[5], 'b');
  EXPECT_EQ(sim.Stop(), 0);
}

}  // namespace
}  // namespace tavel::sim
