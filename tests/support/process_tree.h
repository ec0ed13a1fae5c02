#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tavel::testing {

struct ProcessEntry {
  pid_t pid = 0;
  std::string commandLine;  // the words joined by '\0', as /proc keeps them
};

// Every living descendant of `root` (Linux, from /proc).
std::vector<ProcessEntry> Descendants(pid_t root);

}  // namespace tavel::testing
