/*
 * Walks /proc once to map each process to its parent. It then gathers the descendants of one
 * process by following that map down from the root, reading the command line of each one it finds.
 */
#include "tests/support/process_tree.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace tavel::testing {
namespace {

// The parent of each process; its name in /proc/<pid>/stat may hold blanks,
// so the fields are read after its closing parenthesis.
std::multimap<pid_t, pid_t> ChildrenByParent() {
  std::multimap<pid_t, pid_t> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    // Only the numeric entries are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t close = line.rfind(')');
    // After ')' come a blank, the state letter and a blank, then the parent id; a line too short
    // to hold them is skipped.
    if (close == std::string::npos || close + 4 >= line.size()) continue;
    const pid_t parent = static_cast<pid_t>(std::atol(line.c_str() + line.find(' ', close + 2) + 1));
    children.emplace(parent, static_cast<pid_t>(std::atol(line.c_str())));
  }
  return children;
}

}  // namespace

std::vector<ProcessEntry> Descendants(pid_t root) {
  const std::multimap<pid_t, pid_t> children = ChildrenByParent();
  std::vector<ProcessEntry> found;
  // Used as a stack, so the walk goes depth first, and each process is listed after its parent.
  std::vector<pid_t> queue = {root};
  while (!queue.empty()) {
    const pid_t parent = queue.back();
    queue.pop_back();
    const auto [from, to] = children.equal_range(parent);
    for (auto it = from; it != to; ++it) {
      std::ifstream cmdline("/proc/" + std::to_string(it->second) + "/cmdline");
      found.push_back({it->second, std::string((std::istreambuf_iterator<char>(cmdline)), {})});
      queue.push_back(it->second);
    }
  }
  return found;
}

}  // namespace tavel::testing
