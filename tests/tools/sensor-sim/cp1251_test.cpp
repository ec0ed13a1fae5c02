/*
 * Checks the conversion of UTF-8 text into the single-byte CP1251 encoding that the simulated
 * sensor sends, and that a text payload is cut so its terminating zero still fits.
 */
#include "core/cp1251.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Cp1251, EncodesTheGreeting) {
  const Bytes expected{0xC7, 0xE0, 0xE3, 0xF0, 0xF3, 0xE7, 0xF7, 0xE8, 0xEA, 0x20, 0x54,
                       0x61, 0x76, 0x65, 0x6C, 0x20, 0xE3, 0xEE, 0xF2, 0xEE, 0xE2};
  EXPECT_EQ(ToCp1251("Загрузчик Tavel готов"), expected);
}

TEST(Cp1251, EncodesTheEdgesOfTheAlphabet) {
  EXPECT_EQ(ToCp1251("АЯаяЁё"), (Bytes{0xC0, 0xDF, 0xE0, 0xFF, 0xA8, 0xB8}));
}

TEST(Cp1251, ReplacesWhatItCannotEncode) {
  EXPECT_EQ(ToCp1251("a€b"), (Bytes{'a', '?', 'b'}));
  // A lone UTF-8 lead byte at the end of the input has no continuation, and it still yields one
  // '?' rather than vanishing.
  EXPECT_EQ(ToCp1251("a\xD0"), (Bytes{'a', '?'}));
}

TEST(Cp1251, PayloadTextIsCutToLeaveItsTerminator) {
  // 70 characters go in, but payload index 60 holds text and index 61, the last, holds the zero,
  // so at most 61 bytes of text are kept.
  const Payload payload = TextPayload(std::string(70, 'x'));
  EXPECT_EQ(payload[60], 'x');
  EXPECT_EQ(payload[61], 0);
}

}  // namespace
}  // namespace tavel::sim
