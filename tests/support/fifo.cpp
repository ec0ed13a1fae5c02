/*
 * Starts a thread running Run on construction; the destructor raises stop_ and waits for Run to
 * return.
 */
#include "tests/support/fifo.h"

#include <utility>

namespace tavel::testing {

FifoWatch::FifoWatch(std::string path) : path_(std::move(path)), thread_([this] { Run(); }) {}

FifoWatch::~FifoWatch() {
  stop_ = true;
  thread_.join();
}

}  // namespace tavel::testing
