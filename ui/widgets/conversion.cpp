/*
 * Parses text into a 32-bit int and turns every rejection into an EConvertError that quotes the
 * whole input. StrToInt reads the text in a fixed order: blanks, sign, hex prefix, then digits.
 * DigitValue gives each digit its value in the chosen base, and the value is built up in 64 bits.
 */
#include "ui/widgets/conversion.h"

#include <climits>
#include <cstdint>

namespace tavel::ui {
namespace {

int DigitValue(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[noreturn]] void ConversionFailed(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid integer value");
}

}  // namespace

int StrToInt(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // An empty or all-blank text fails here, and so does a sign or prefix with no digits after it.
  if (i == text.size()) ConversionFailed(text);
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) ConversionFailed(text);
    value = value * base + digit;
    // The limit is INT_MAX + 1 so that "-2147483648" passes the loop and becomes INT_MIN.
    // "2147483648" also passes here, then fails the range check below. The limit also keeps a long
    // run of digits from overflowing the 64-bit value.
    if (value > static_cast<std::int64_t>(INT_MAX) + 1) ConversionFailed(text);
  }
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) ConversionFailed(text);
  return static_cast<int>(value);
}

}  // namespace tavel::ui
