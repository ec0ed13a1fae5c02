#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tavel::ui {

// The open-file dialog, run modally; a test can answer it instead.
class OpenFileDialog {
 public:
  explicit OpenFileDialog(std::string filter) : filter_(std::move(filter)) {}
  bool Execute();
  std::string FileName() const { return fileName_; }
  const std::string& Filter() const { return filter_; }

 private:
  std::string filter_;
  std::string fileName_;
};

using OpenDialogResponder = std::function<std::optional<std::string>(const std::string& filter)>;
void SetOpenDialogResponder(OpenDialogResponder responder);

}  // namespace tavel::ui
