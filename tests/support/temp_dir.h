#pragma once

#include <filesystem>
#include <string>

namespace tavel::testing {

// A private folder, removed with everything in it when the owner goes.
class TempDir {
 public:
  // Made under `base` as "<prefix>-XXXXXX"; empty when it could not be made.
  explicit TempDir(const std::string& prefix = "tavel",
                   const std::filesystem::path& base = std::filesystem::temp_directory_path());
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool Made() const { return !path_.empty(); }
  const std::filesystem::path& Path() const { return path_; }
  // Leaves the folder in place for a look afterwards.
  void Keep() { keep_ = true; }
  // The path of `name` inside the folder.
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
  bool keep_ = false;
};

// Memory-backed when the machine has it: the fuzz targets write a file per input.
std::filesystem::path FastScratchBase();

}  // namespace tavel::testing
