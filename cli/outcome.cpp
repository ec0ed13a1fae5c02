#include "cli/outcome.h"

namespace tavel::cli {
namespace {

struct BoxOutcome {
  std::string_view textStart;
  int code;
};

// The window's own texts; each ends the command with its code.
constexpr BoxOutcome kBoxOutcomes[] = {
    {"Невозможно открыть файл ПО", kFileRefused},
    {"Файл ПО *.bin", kFileRefused},
    {"Необходимо открыть файл ПО", kFileRefused},
    {"Невозможно открыть ", kPortNotOpened},
    {"Невозможно считать параметры COM порта", kPortNotOpened},
    {"Невозможно установить параметры COM порта", kPortNotOpened},
    {"COM порт не открыт", kPortNotOpened},
    {"Произведите поиск и выберите COM порт", kPortNotOpened},
    {"Tavel не в режиме программирования", kNoLoader},
    {"Связь плохая. Тест завершен с ", kLinkErrors},
    {"Много ошибок!", kRepeatLimit},
    {"Невозможно считать пришедшие данные из COM порта", kLineLost},
    {"Введите интервал минут", kUsage},
    {"Интервал более 10 мин", kUsage},
    {"Значение ID датчика должно содержать 4 цифры", kUsage},
    {"Введите действительные числа", kUsage},
    {"Должны быть цифры", kUsage},
};

}  // namespace

std::string_view ResultWord(int code) {
  switch (code) {
    case kDone: return "done";
    case kUsage: return "usage";
    case kPortNotOpened: return "port-not-opened";
    case kNoLoader: return "no-loader";
    case kLinkErrors: return "link-test-errors";
    case kRepeatLimit: return "repeat-limit";
    case kStalled: return "stalled";
    case kFileRefused: return "file-refused";
    case kLineLost: return "line-lost";
    default: return "failed";
  }
}

std::optional<int> CodeForBox(const std::string& text) {
  for (const BoxOutcome& outcome : kBoxOutcomes) {
    if (text.rfind(outcome.textStart, 0) == 0) return outcome.code;
  }
  return std::nullopt;
}

}  // namespace tavel::cli
