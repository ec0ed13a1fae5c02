#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <stdexcept>

#include "cli/progress.h"
#include "tests/support/terminal_model.h"

namespace tavel::cli {
namespace {

struct FormatCase {
  std::string label;
  StatusSample sample;
  std::string line;
};

class StatusLine : public ::testing::TestWithParam<FormatCase> {};

TEST_P(StatusLine, ShowsWhatIsKnownWithThePercentOfTheCounts) {
  EXPECT_EQ(FormatStatus(GetParam().label, GetParam().sample), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusLine,
    ::testing::Values(FormatCase{"COM10", {"waiting for the loader"}, "COM10 waiting for the loader"},
                      FormatCase{
                          "COM10",
                          {"Загрузка нового ПО", 45, 231, 512, 612.4, 59.4},
                          "COM10 Загрузка нового ПО [#########           ] 45% 231/512 612 B/s 0:59 left"},
                      // The window's bar lags behind the counts, or is hidden while they run.
                      FormatCase{"/dev/ttyUSB0",
                                 {"Загрузка нового ПО", 40, 230, 512},
                                 "/dev/ttyUSB0 Загрузка нового ПО [########            ] 44% 230/512"},
                      FormatCase{"COM3",
                                 {"Тест связи с датчиком", -1, 12, 12},
                                 "COM3 Тест связи с датчиком [####################] 100% 12/12"},
                      // Without counts the bar's own percent is all there is.
                      FormatCase{"COM3", {"Стирание", 30}, "COM3 Стирание [######              ] 30%"}));

TEST(StatusCode, CrossesBetweenProcessesUnchanged) {
  const StatusSample sample{"Загрузка нового ПО", 7, 36, 512, 1234.5, 321.25};
  const std::optional<StatusSample> back = DecodeStatus(EncodeStatus(sample));
  ASSERT_TRUE(back);
  EXPECT_EQ(FormatStatus("COM4", *back), FormatStatus("COM4", sample));
  EXPECT_FALSE(DecodeStatus("ERR : Много ошибок!"));
  EXPECT_FALSE(DecodeStatus("@status garbage"));
}

// Not a terminal: no width function, or one that finds no terminal.
class PlainStatus : public ::testing::TestWithParam<std::function<int()>> {};

TEST_P(PlainStatus, PrintsLinesOnAPhaseChangeNotOnEveryStep) {
  std::ostringstream out;
  StatusDisplay display({"COM10", "COM11"}, GetParam(), out);
  display.Update("COM10", {"link test"});
  display.Update("COM10", {"Загрузка нового ПО", 1, 1, 512});
  display.Update("COM10", {"Загрузка нового ПО", 2, 10, 512});  // within the interval: not printed
  display.Update("COM11", {"opening the port"});
  display.Message("ERR : Много ошибок!");
  display.Above([&] { out << "monitor line\n"; });
  display.Finish();  // prints the last state of COM10, already shown for COM11
  EXPECT_EQ(out.str(),
            "COM10 link test\n"
            "COM10 Загрузка нового ПО [                    ] 0% 1/512\n"
            "COM11 opening the port\n"
            "ERR : Много ошибок!\n"
            "monitor line\n"
            "COM10 Загрузка нового ПО [                    ] 1% 10/512\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainStatus,
                         ::testing::Values(std::function<int()>(), std::function<int()>([] { return 0; })));

TEST(TerminalModel, WrapsRewrapsAndRefusesWhatItDoesNotKnow) {
  testing::TerminalModel terminal(10);
  terminal.Write("0123456789AB\n");
  EXPECT_EQ(terminal.Rows(), (std::vector<std::string>{"0123456789", "AB", ""}));
  terminal.Write("\r\x1b[1A\x1b[J");  // up one row as if the line had taken one
  EXPECT_EQ(terminal.Lines(), std::vector<std::string>{"0123456789"});
  terminal.Resize(4);
  terminal.Write("Ж");  // the cursor stays after the same text
  EXPECT_EQ(terminal.Rows(), (std::vector<std::string>{"0123", "4567", "89Ж"}));
  EXPECT_THROW(terminal.Write("\x1b[H"), std::runtime_error);
}

// The first columns-1 code points, what fits in a row without wrapping, as
// the screen shows them: without trailing blanks.
std::string Fit(const std::string& text, int columns) {
  std::size_t end = 0;
  for (int taken = 0; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && taken++ == columns - 1) break;
  }
  return text.substr(0, text.find_last_not_of(' ', end - 1) + 1);
}

// A status display on a terminal, and another stream of the same program
// (standard output) writing to it. Remembers what the screen must show.
class Screen {
 public:
  Screen(int columns, std::vector<std::string> labels)
      : columns_(columns),
        terminal_(columns),
        labels_(labels),
        display_(
            labels, [this] { return columns_; }, err_) {}

  void Update(const std::string& label, const StatusSample& sample) {
    display_.Update(label, sample);
    status_[label] = FormatStatus(label, sample);
  }
  void Message(const std::string& text) {
    display_.Message(text);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) printed_.push_back(line);
  }
  void Print(const std::string& line) {
    display_.Above([&] { out_ << line << '\n' << std::flush; });
    printed_.push_back(line);
  }
  void Resize(int columns) {
    terminal_.Resize(columns);
    columns_ = columns;
  }
  // Everything printed, in order, then one row per port with its last state.
  ::testing::AssertionResult Shows() const {
    std::vector<std::string> expected = printed_;
    for (const std::string& label : labels_) expected.push_back(Fit(status_.at(label), columns_));
    const std::vector<std::string> lines = terminal_.Lines();
    if (lines == expected) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "at " << columns_ << " columns the screen shows:\n";
    for (const std::string& line : lines) failure << line << '\n';
    return failure;
  }

 private:
  int columns_;
  testing::TerminalModel terminal_;
  testing::TerminalStream err_{terminal_};
  testing::TerminalStream out_{terminal_};
  std::vector<std::string> labels_;
  StatusDisplay display_;
  std::map<std::string, std::string> status_;
  std::vector<std::string> printed_;
};

struct ScreenCase {
  std::vector<int> widths;  // the first, then the widths the window is resized to along the run
  std::size_t ports;
};

std::string CaseName(const ::testing::TestParamInfo<ScreenCase>& info) {
  std::string name;
  for (int width : info.param.widths) name += std::to_string(width) + "_";
  return name + "columns_" + std::to_string(info.param.ports) + "_ports";
}

class StatusOnATerminal : public ::testing::TestWithParam<ScreenCase> {};

// An upload on every port, the lines growing, with the sensor's messages
// from another stream and the command's own messages in between.
TEST_P(StatusOnATerminal, KeepsWhatElseWasPrintedAboveOneRowPerPort) {
  const std::vector<std::string> all = {"COM10", "/dev/ttyUSB0",
                                        "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART-if00", "COM3"};
  const std::vector<std::string> labels(all.begin(),
                                        all.begin() + static_cast<std::ptrdiff_t>(GetParam().ports));
  const std::vector<int>& widths = GetParam().widths;
  Screen screen(widths[0], labels);
  constexpr int kSteps = 150;
  for (int step = 0; step < kSteps; ++step) {
    const std::size_t phase = static_cast<std::size_t>(step) * widths.size() / kSteps;
    if (phase > 0 && static_cast<std::size_t>(step - 1) * widths.size() / kSteps < phase) {
      screen.Resize(widths[phase]);
    }
    for (std::size_t port = 0; port < labels.size(); ++port) {
      StatusSample sample{"Ожидание загрузчика"};
      if (step >= 5) {
        const int done = std::min(512, (step - 5) * 4 + static_cast<int>(port) * 3);
        sample = {"Загрузка нового ПО", done * 100 / 512 - 3, done, 512,
                  100.0 + step * 9.7,   (512 - done) * 1.5};
      }
      if (step >= 140) sample = {"Тест связи", 100, step - 139, 10};
      screen.Update(labels[port], sample);
    }
    if (step % 17 == 8) screen.Message("Датчик ответил: версия 2." + std::to_string(step));
    if (step % 11 == 3)
      screen.Print("ID 0417 t=" + std::to_string(step) + " Сообщение датчика о состоянии линии");
    if (step == 60) screen.Message("Связь плохая. Тест завершен с 3 ошибками\nПродолжить?");
    ASSERT_TRUE(screen.Shows()) << "after step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, StatusOnATerminal,
                         ::testing::Values(ScreenCase{{40}, 1}, ScreenCase{{40}, 4}, ScreenCase{{60}, 1},
                                           ScreenCase{{60}, 4}, ScreenCase{{80}, 1}, ScreenCase{{80}, 4},
                                           ScreenCase{{200}, 1}, ScreenCase{{200}, 4}),
                         CaseName);

INSTANTIATE_TEST_SUITE_P(Resized, StatusOnATerminal,
                         ::testing::Values(ScreenCase{{120, 50}, 1}, ScreenCase{{120, 50}, 4},
                                           ScreenCase{{50, 200, 30}, 4}),
                         CaseName);

}  // namespace
}  // namespace tavel::cli
