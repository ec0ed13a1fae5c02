/*
 * Holds the eight clock values as plain integers and starts from fixed defaults. It merges
 * incoming 40-byte records field by field through kClockLayout and writes the values back out in
 * that same layout; a record of all 0xFF bytes is treated as a read request.
 */
#include "core/clock_settings.h"

#include "core/wire.h"

#include <algorithm>

namespace tavel::sim {
namespace {

// Mask for a field of the given width: width 2 gives 0xFFFF, and width 4 or more gives 0xFFFFFFFF,
// so the shift never reaches 32 bits.
constexpr std::uint32_t AllOnes(std::size_t width) {
  return width >= 4 ? 0xFFFF'FFFFu : (1u << (8 * width)) - 1;
}

}  // namespace

ClockSettings ClockSettings::Defaults() {
  ClockSettings settings;
  settings.values_ = {8, 336, 4, 1, 84'000'000, 2, 1000, 200};
  return settings;
}

std::uint32_t ClockSettings::Get(ClockField field) const { return values_[static_cast<std::size_t>(field)]; }

void ClockSettings::Apply(std::span<const std::uint8_t, kClockRecordSize> record) {
  for (const ClockFieldLayout& layout : kClockLayout) {
    const std::uint32_t value = ReadLe(record, layout.offset, layout.width);
    if (value != AllOnes(layout.width)) {
      values_[static_cast<std::size_t>(layout.field)] = value;
    }
  }
}

ClockRecord ClockSettings::Encode() const {
  ClockRecord record{};
  for (const ClockFieldLayout& layout : kClockLayout) {
    WriteLe(record, layout.offset, layout.width, Get(layout.field));
  }
  return record;
}

bool ClockSettings::IsReadRequest(std::span<const std::uint8_t, kClockRecordSize> record) {
  return std::all_of(record.begin(), record.end(), [](std::uint8_t byte) { return byte == 0xFF; });
}

}  // namespace tavel::sim
