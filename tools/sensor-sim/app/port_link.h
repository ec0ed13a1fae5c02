/*
 * PortLink owns one COM<n> link: Create is the only way to get one, and a move hands the duty to
 * remove it to the new object. Copying and assignment are deleted, so one object removes the link.
 */
#pragma once

#include <filesystem>
#include <string>
#include <variant>

namespace tavel::sim {

// The ports-directory entry COM<n> -> the slave device, removed again when destroyed.
class PortLink {
 public:
  static std::variant<PortLink, std::string> Create(const std::filesystem::path& directory, unsigned com,
                                                    const std::filesystem::path& target);

  PortLink(PortLink&& other) noexcept;
  PortLink& operator=(PortLink&&) = delete;
  PortLink(const PortLink&) = delete;
  PortLink& operator=(const PortLink&) = delete;
  ~PortLink();

  const std::filesystem::path& Path() const { return link_; }

 private:
  PortLink(std::filesystem::path link, std::filesystem::path target);

  std::filesystem::path link_;
  std::filesystem::path target_;
};

}  // namespace tavel::sim
