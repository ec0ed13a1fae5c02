/*
 * Where there are no FIFOs, none are reported available, none are made, and the watch's thread
 * does nothing.
 */
#include "tests/support/fifo.h"

namespace tavel::testing {

bool FifosAvailable() { return false; }

bool MakeFifo(const std::string&) { return false; }

void FifoWatch::Run() {}

}  // namespace tavel::testing
