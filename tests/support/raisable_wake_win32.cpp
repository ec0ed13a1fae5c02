/*
 * Wraps one Windows event that Raise sets and Lower resets.
 */
#include <windows.h>

#include "tests/support/raisable_wake.h"

namespace tavel::testing {

// Manual-reset and initially unset, so a waiter that sees it leaves it raised until Lower.
RaisableWake::RaisableWake() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
RaisableWake::~RaisableWake() { CloseHandle(event_); }

std::optional<int> RaisableWake::Descriptor() const { return std::nullopt; }
void* RaisableWake::Event() const { return event_; }
void RaisableWake::Raise() { SetEvent(event_); }
void RaisableWake::Lower() { ResetEvent(event_); }

}  // namespace tavel::testing
