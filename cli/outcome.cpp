/*
 * Maps the window's message-box reasons to exit codes and error keys, and exit codes to the words
 * the report uses. One table, kOutcomes, is searched in order by Find, and both CodeForReason and
 * ErrorKey read it, so a reason that is absent from the table has no code and is named
 * "unexpected-message".
 */
#include "cli/outcome.h"

namespace tavel::cli {
namespace {

using ui::BoxReason;

struct ReasonOutcome {
  BoxReason reason;
  std::string_view key;
  int code;
};

// Several reasons share a key or a code: both interval reasons give interval-refused, and every
// reason about opening the port gives kPortNotOpened.
constexpr ReasonOutcome kOutcomes[] = {
    {BoxReason::PortNotChosen, "port-not-chosen", kPortNotOpened},
    {BoxReason::PortOpenFailed, "port-open-failed", kPortNotOpened},
    {BoxReason::PortSettingsUnreadable, "port-settings-unreadable", kPortNotOpened},
    {BoxReason::PortSettingsRefused, "port-settings-refused", kPortNotOpened},
    {BoxReason::ReadFailed, "read-failed", kLineLost},
    {BoxReason::LineGone, "line-gone", kLineLost},
    {BoxReason::NoEcho, "no-echo", kNoEcho},
    {BoxReason::RepeatLimit, "repeat-limit", kRepeatLimit},
    {BoxReason::LinkTestErrors, "link-test-errors", kLinkErrors},
    {BoxReason::ImageUnreadable, "image-unreadable", kFileRefused},
    {BoxReason::ImageEmpty, "image-empty", kFileRefused},
    {BoxReason::ImageTooLarge, "image-too-large", kFileRefused},
    {BoxReason::ImageNotChosen, "image-not-chosen", kFileRefused},
    {BoxReason::PortNotOpen, "port-not-open", kPortNotOpened},
    {BoxReason::NotInLoader, "not-in-loader", kNoLoader},
    {BoxReason::IntervalMissing, "interval-refused", kUsage},
    {BoxReason::IntervalTooLarge, "interval-refused", kUsage},
    {BoxReason::DeviceIdLength, "device-id-refused", kUsage},
    {BoxReason::NotDigits, "not-digits", kUsage},
};

const ReasonOutcome* Find(BoxReason reason) {
  for (const ReasonOutcome& outcome : kOutcomes) {
    if (outcome.reason == reason) return &outcome;
  }
  return nullptr;
}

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
    case kNoEcho: return "no-echo";
    // Interrupt and termination share one word; the exit code tells them apart.
    case kInterrupted:
    case kTerminated: return "interrupted";
    // Any code without a word of its own, such as the general failure, reads "failed".
    default: return "failed";
  }
}

std::optional<int> CodeForReason(BoxReason reason) {
  const ReasonOutcome* outcome = Find(reason);
  // An empty result leaves the choice of code to the caller.
  return outcome ? std::optional<int>(outcome->code) : std::nullopt;
}

std::string_view ErrorKey(BoxReason reason) {
  const ReasonOutcome* outcome = Find(reason);
  return outcome ? outcome->key : "unexpected-message";
}

}  // namespace tavel::cli
