#include <gtest/gtest.h>

#include <sstream>

#include "cli/outcome.h"
#include "cli/progress.h"

namespace tavel::cli {
namespace {

struct BoxCase {
  std::string text;
  std::optional<int> code;
};

class BoxOutcomes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxOutcomes, EndTheCommandWithTheirCode) { EXPECT_EQ(CodeForBox(GetParam().text), GetParam().code); }

INSTANTIATE_TEST_SUITE_P(
    Cases, BoxOutcomes,
    ::testing::Values(BoxCase{"Невозможно открыть \\\\.\\COM5 порт", kPortNotOpened},
                      BoxCase{"Невозможно открыть файл ПО *.bin", kFileRefused},
                      BoxCase{"Файл ПО *.bin пуст. Загружать нечего", kFileRefused},
                      BoxCase{"Невозможно установить параметры COM порта", kPortNotOpened},
                      BoxCase{"Tavel не в режиме программирования", kNoLoader},
                      BoxCase{"Связь плохая. Тест завершен с 3 ошибками\nПродолжить?", kLinkErrors},
                      BoxCase{"Много ошибок!\nПроверьте линию связи с датчиком и питание", kRepeatLimit},
                      BoxCase{"Невозможно считать пришедшие данные из COM порта", kLineLost},
                      BoxCase{"Интервал более 10 мин", kUsage},
                      BoxCase{"Значение ID датчика должно содержать 4 цифры", kUsage},
                      BoxCase{"Fail traffic throw COM port\nCheck \"Half duplex Hard control\" checkbox",
                              std::nullopt}));

TEST(StatusLine, ShowsWhatIsKnown) {
  EXPECT_EQ(FormatStatus(10, {"waiting for the loader"}), "COM10 waiting for the loader");
  StatusSample upload{"Загрузка нового ПО", 45, 230, 512, 612.4, 59.4};
  EXPECT_EQ(FormatStatus(10, upload),
            "COM10 Загрузка нового ПО [#########           ] 45% 230/512 612 B/s 0:59 left");
  StatusSample test{"Тест связи с датчиком", 100, 12, 12, 0, -1};
  EXPECT_EQ(FormatStatus(3, test), "COM3 Тест связи с датчиком [####################] 100% 12/12");
}

TEST(StatusLine, CrossesBetweenProcessesUnchanged) {
  const StatusSample sample{"Загрузка нового ПО", 7, 36, 512, 1234.5, 321.25};
  const std::optional<StatusSample> back = DecodeStatus(EncodeStatus(sample));
  ASSERT_TRUE(back);
  EXPECT_EQ(FormatStatus(4, *back), FormatStatus(4, sample));
  EXPECT_FALSE(DecodeStatus("ERR : Много ошибок!"));
  EXPECT_FALSE(DecodeStatus("@status garbage"));
}

TEST(StatusDisplay, PlainLinesOnAPhaseChangeNotOnEveryStep) {
  std::ostringstream out;
  StatusDisplay display({10, 11}, false, out);
  display.Update(10, {"link test"});
  display.Update(10, {"Загрузка нового ПО", 1, 1, 512});
  display.Update(10, {"Загрузка нового ПО", 2, 10, 512});  // within the interval: not printed
  display.Update(11, {"opening the port"});
  display.Message("ERR : Много ошибок!");
  display.Finish();  // prints the last state of 10, already shown for 11
  EXPECT_EQ(out.str(),
            "COM10 link test\n"
            "COM10 Загрузка нового ПО [                    ] 1% 1/512\n"
            "COM11 opening the port\n"
            "ERR : Много ошибок!\n"
            "COM10 Загрузка нового ПО [                    ] 2% 10/512\n");
}

TEST(StatusDisplay, OnATerminalRedrawsOneLinePerPortBelowTheMessages) {
  std::ostringstream out;
  StatusDisplay display({10, 11}, true, out);
  display.Update(10, {"link test"});
  display.Update(11, {"done"});
  display.Message("box");
  const std::string wipe = "\x1b[1A\r\x1b[2K";
  EXPECT_EQ(out.str(), "COM10 link test\nCOM11 \n" + wipe + wipe + "COM10 link test\nCOM11 done\n" + wipe +
                           wipe + "box\nCOM10 link test\nCOM11 done\n");
}

}  // namespace
}  // namespace tavel::cli
