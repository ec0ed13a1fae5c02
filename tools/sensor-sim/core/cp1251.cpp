/*
 * Converts UTF-8 text to single CP1251 bytes, decoding one sequence at a time and mapping its code
 * point, with '?' for anything outside ASCII and the Russian letters. Only one- and two-byte
 * sequences are decoded; longer, truncated or stray sequences are skipped whole and each yields a
 * single '?'.
 */
#include "core/cp1251.h"

#include <algorithm>
#include <optional>

namespace tavel::sim {
namespace {

constexpr std::uint8_t kUnmappable = '?';

struct Decoded {
  char32_t codePoint;
  std::size_t length;
};

std::optional<Decoded> DecodeUtf8(std::string_view text, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  if (lead < 0x80) {
    return Decoded{lead, 1};
  }
  if ((lead & 0xE0) != 0xC0 || at + 1 >= text.size()) {
    return std::nullopt;
  }
  const auto trail = static_cast<std::uint8_t>(text[at + 1]);
  if ((trail & 0xC0) != 0x80) {
    return std::nullopt;
  }
  return Decoded{static_cast<char32_t>((lead & 0x1F) << 6 | (trail & 0x3F)), 2};
}

std::uint8_t EncodeCodePoint(char32_t codePoint) {
  if (codePoint < 0x80) {
    return static_cast<std::uint8_t>(codePoint);
  }
  // Russian А..я form one contiguous run in both encodings, so U+0411 'Б' maps to 0xC0 + 1 = 0xC1;
  // Ё and ё lie outside that run and are handled separately.
  if (codePoint >= U'А' && codePoint <= U'я') {
    return static_cast<std::uint8_t>(0xC0 + (codePoint - U'А'));
  }
  if (codePoint == U'Ё') {
    return 0xA8;
  }
  if (codePoint == U'ё') {
    return 0xB8;
  }
  return kUnmappable;
}

std::size_t SkipSequence(std::string_view text, std::size_t at) {
  std::size_t next = at + 1;
  while (next < text.size() && (static_cast<std::uint8_t>(text[next]) & 0xC0) == 0x80) {
    ++next;
  }
  return next;
}

}  // namespace

std::vector<std::uint8_t> ToCp1251(std::string_view utf8) {
  std::vector<std::uint8_t> encoded;
  std::size_t at = 0;
  while (at < utf8.size()) {
    if (const auto decoded = DecodeUtf8(utf8, at)) {
      encoded.push_back(EncodeCodePoint(decoded->codePoint));
      at += decoded->length;
    } else {
      encoded.push_back(kUnmappable);
      at = SkipSequence(utf8, at);
    }
  }
  return encoded;
}

Payload TextPayload(std::string_view utf8) {
  const std::vector<std::uint8_t> encoded = ToCp1251(utf8);
  Payload payload{};
  // Copies at most 61 bytes, so the zero-initialised last byte always remains as the terminator.
  std::copy_n(encoded.begin(), std::min(encoded.size(), kPayloadSize - 1), payload.begin());
  return payload;
}

}  // namespace tavel::sim
