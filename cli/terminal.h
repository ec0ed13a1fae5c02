#pragma once

namespace tavel::cli {

// Whether standard error is a terminal that takes cursor movements; on a
// console that needs it, those are switched on.
bool PrepareTerminalOnStandardError();

}  // namespace tavel::cli
