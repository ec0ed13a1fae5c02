#pragma once

#include <string>

namespace tavel::ui {

// The platform's own error, raised by its conversions and shown by the
// handler wrapper; the program's logic never throws.
class Exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  virtual ~Exception() = default;
  const std::string& Message() const { return message_; }

 private:
  std::string message_;
};

class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Text to integer: optional blanks and sign, then decimal digits (or '$' /
// "0x" and hex digits), fitting 32 bits; anything else raises EConvertError.
int StrToInt(const std::string& text);

}  // namespace tavel::ui
