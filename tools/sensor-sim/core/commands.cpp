/*
 * Builds the log line for a decoded command: a code-specific reading of its data block, then a
 * warning when the header does not fit that code's expected number and length. The two parts are
 * joined with "; " only when both exist, so an unknown code with no body yields just the warning.
 */
#include "core/commands.h"

#include "core/clock_settings.h"
#include "core/wire.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace tavel::sim {
namespace {

struct HeaderRule {
  char code;
  std::uint16_t minNumber;
  std::uint16_t maxNumber;
  std::uint16_t length;
};

// One rule per code; a code absent from this table is reported as unknown. A listed code must have
// its number within [min, max] and its length exactly equal, so 't' with number 12 is flagged.
constexpr std::array<HeaderRule, 10> kHeaderRules{{
    {'p', 1, 1, 5},
    {'i', 0, 0, 2},
    {'j', 0, 0, 2},
    {'z', 0, 0, 2},
    {'t', 0, 11, 128},
    {'g', 0, 0, 0},
    {'n', 0, 0xFFFF, 128},
    {'q', 0, 0xFFFF, 128},
    {'s', 1, 1, 128},
    {'x', 1, 1, 128},
}};

constexpr std::array<std::string_view, kClockLayout.size()> kClockFieldNames{
    "PLLM", "PLLN", "PLLP", "AHB_Psc", "HCLK", "APB1_Psc", "Smpl", "Full"};

// The sensor index byte sits directly after the 40-byte clock record, at data offset 40.
constexpr std::size_t kSensorIndexAt = kClockRecordSize;
constexpr std::size_t kExtendedParams = 6;

std::string HeaderWarning(const Command& command) {
  for (const HeaderRule& rule : kHeaderRules) {
    if (rule.code != command.code) {
      continue;
    }
    if (command.number < rule.minNumber || command.number > rule.maxNumber || command.length != rule.length) {
      return "unexpected number/length";
    }
    return {};
  }
  return "unknown code";
}

bool IsDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

std::string OnOff(bool on) { return on ? "on" : "off"; }

// Expects '1', two decimal digits, then F or G, then P or Q. For example "105GQ" reads as interval
// 5 min, FULL on, low power on, while "100FP" parses but adds the out-of-range note for interval
// 0.
std::string DescribeSettings(const CommandData& data) {
  const bool wellFormed = data[0] == '1' && IsDigit(data[1]) && IsDigit(data[2]) &&
                          (data[3] == 'F' || data[3] == 'G') && (data[4] == 'P' || data[4] == 'Q');
  if (!wellFormed) {
    return "malformed settings";
  }
  const int interval = (data[1] - '0') * 10 + (data[2] - '0');
  std::string text = "interval " + std::to_string(interval) + " min, FULL " + OnOff(data[3] == 'G') +
                     ", low power " + OnOff(data[4] == 'Q');
  if (interval < 1 || interval > 10) {
    text += ", interval out of range";
  }
  return text;
}

std::string DescribeClock(const CommandData& data) {
  const std::span<const std::uint8_t, kClockRecordSize> record{data.data(), kClockRecordSize};
  const std::string sensor = "sensor index " + std::to_string(data[kSensorIndexAt]);
  if (ClockSettings::IsReadRequest(record)) {
    return "read clock settings, " + sensor;
  }
  std::string text = "write clock settings";
  for (std::size_t i = 0; i < kClockLayout.size(); ++i) {
    const ClockFieldLayout& layout = kClockLayout[i];
    const std::uint32_t value = ReadLe(record, layout.offset, layout.width);
    // A field counts as given unless it holds all ones for its width, the same rule
    // ClockSettings::Apply uses to leave a stored value unchanged.
    const bool given = layout.width == 4 ? value != 0xFFFF'FFFFu : value != 0xFFFFu;
    if (given) {
      text += " " + std::string(kClockFieldNames[i]) + "=" + std::to_string(value);
    }
  }
  return text + ", " + sensor;
}

std::string DescribeExtended(const CommandData& data) {
  std::string text = "params";
  for (std::size_t i = 0; i < kExtendedParams; ++i) {
    text += " " + std::to_string(static_cast<std::int32_t>(ReadLe(data, 4 * i, 4)));
  }
  return text;
}

std::string DescribeBody(const Command& command) {
  switch (command.code) {
    case 'p': return DescribeSettings(command.data);
    case 'i': return "id " + std::to_string(ReadU16Le(command.data, 0));
    case 'j': return DescribeClock(command.data);
    case 'z': return DescribeExtended(command.data);
    default: return {};
  }
}

}  // namespace

std::string Describe(const Command& command) {
  const std::string body = DescribeBody(command);
  const std::string warning = HeaderWarning(command);
  if (body.empty() || warning.empty()) {
    return body + warning;
  }
  return body + "; " + warning;
}

}  // namespace tavel::sim
