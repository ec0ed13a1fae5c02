/*
 * Creates the COM<n> symbolic link in the ports directory pointing at the line's device, and
 * removes it when the owning object is destroyed. Every filesystem call uses the std::error_code
 * overload, so failures come back as text from Failure and never as exceptions.
 */
#include "app/port_link.h"

#include <system_error>
#include <utility>

namespace tavel::sim {
namespace fs = std::filesystem;

namespace {

std::string Failure(std::string_view what, const fs::path& path, const std::error_code& error) {
  return std::string(what) + " " + path.string() + ": " + error.message();
}

}  // namespace

std::variant<PortLink, std::string> PortLink::Create(const fs::path& directory, unsigned com,
                                                     const fs::path& target) {
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) {
    return Failure("cannot create", directory, error);
  }
  const fs::path link = directory / ("COM" + std::to_string(com));
  // symlink_status looks at the link itself and not its target, so a dangling link from an earlier
  // run still counts as existing and is replaced. A regular file or directory with that name is
  // refused instead.
  const fs::file_status existing = fs::symlink_status(link, error);
  if (fs::exists(existing)) {
    if (!fs::is_symlink(existing)) {
      return link.string() + " exists and is not a symbolic link";
    }
    if (fs::remove(link, error); error) {
      return Failure("cannot replace", link, error);
    }
  }
  fs::create_symlink(target, link, error);
  if (error) {
    return Failure("cannot create", link, error);
  }
  return PortLink{link, target};
}

PortLink::PortLink(fs::path link, fs::path target) : link_(std::move(link)), target_(std::move(target)) {}

// The moved-from object is left with an empty link_, which its destructor treats as nothing to
// remove.
PortLink::PortLink(PortLink&& other) noexcept
    : link_(std::exchange(other.link_, {})), target_(std::exchange(other.target_, {})) {}

// Errors here are only recorded in a local error_code, so destruction never throws.
PortLink::~PortLink() {
  if (link_.empty()) {
    return;
  }
  std::error_code error;
  // Another simulator may have taken the name over since; leave its link alone.
  if (fs::read_symlink(link_, error) == target_ && !error) {
    fs::remove(link_, error);
  }
}

}  // namespace tavel::sim
