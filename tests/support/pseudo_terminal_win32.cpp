#include "tests/support/pseudo_terminal.h"

namespace tavel::testing {

bool PseudoTerminalsAvailable() { return false; }

PseudoTerminal::PseudoTerminal() = default;
PseudoTerminal::~PseudoTerminal() = default;
bool PseudoTerminal::MakeRawAndHoldSlave() { return false; }
void PseudoTerminal::CloseMaster() {}
bool PseudoTerminal::Send(const std::vector<std::uint8_t>&) { return false; }
std::vector<std::uint8_t> PseudoTerminal::Receive(std::size_t, int) { return {}; }

}  // namespace tavel::testing
