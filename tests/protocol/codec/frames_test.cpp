/*
 * These tests pin the frame codec and text helpers to worked numbers. SealCommandFrame sums
 * command bytes 1 to 134 and stores the sum at byte 136 onward. CheckPayloadSum checks a
 * response's big-endian payload sum. CheckResponseFrame finds a '~', checks where the CR falls and
 * compares the marker, and reports where the frame starts. DecimalValue and Cp1251ToUtf8 are
 * checked on edge-case input.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "protocol/codec/frames.h"
#include "text/text.h"

namespace tavel {
namespace {

// The start byte is not summed: 'x' (120) + number 1 + length 128 = 249 = 0xF9, stored low byte
// first across bytes 136 to 139.
TEST(SealCommandFrame, ExitFrameExample) {
  CommandFrame frame;
  frame.SetStart('*');
  frame.SetCode('x');
  frame.SetNumber(1);
  frame.SetLength(128);
  EXPECT_EQ(SealCommandFrame(frame), 0x00F9);
  EXPECT_EQ(frame.Bytes[136], 0xF9);
  EXPECT_EQ(frame.Bytes[137], 0x00);
  EXPECT_EQ(frame.Bytes[138], 0x00);
  EXPECT_EQ(frame.Bytes[139], 0x00);
  // The number field starts at byte 2 and the length at byte 4.
  EXPECT_EQ(frame.Bytes[2], 0x01);  // Number little-endian
  EXPECT_EQ(frame.Bytes[4], 0x80);  // Length little-endian
}

TEST(SealCommandFrame, SumsBytesOneTo134Only) {
  CommandFrame frame;
  frame.Bytes.fill(0xFF);
  // 134 bytes of 0xFF: 134 * 255 = 34170 = 0x857A
  EXPECT_EQ(SealCommandFrame(frame), 0x857A);
  CommandFrame other = frame;
  // Bytes 0 and 135 lie outside the summed range, so clearing them leaves the sum as it was.
  other.Bytes[135] = 0x00;  // last data byte
  other.Bytes[0] = 0x00;    // start
  EXPECT_EQ(SealCommandFrame(other), 0x857A);
  other.Bytes[134] = 0x00;
  // Byte 134 is inside the range: 0x857A - 0xFF = 0x847B.
  EXPECT_EQ(SealCommandFrame(other), 0x857A - 0xFF);
}

std::array<std::uint8_t, rspframe::kSize> ResponseWithPayload(std::uint8_t fill, std::uint8_t hi,
                                                              std::uint8_t lo) {
  // Layout used here: '~' at 0, the marker at 1 to 4, the code at 5, 62 payload bytes at 6 to 67,
  // the sum's high byte at 68 and low byte at 69, and the CR at 70.
  std::array<std::uint8_t, rspframe::kSize> frame{};
  frame[0] = '~';
  std::memcpy(&frame[1], "HEAD", 4);
  frame[5] = 'T';
  for (std::size_t i = 6; i < 68; ++i) frame[i] = fill;
  frame[68] = hi;
  frame[69] = lo;
  frame[70] = 0x0D;
  return frame;
}

TEST(CheckPayloadSum, WorkedExamples) {
  // The expected sum is the payload sum plus 0x55: 0 + 0x55 = 0x0055, and 62 * 255 + 0x55 = 15810
  // + 85 = 0x3E17. A match returns 0 and a mismatch 1.
  EXPECT_EQ(CheckPayloadSum(ResponseWithPayload(0x00, 0x00, 0x55)), 0);
  EXPECT_EQ(CheckPayloadSum(ResponseWithPayload(0xFF, 0x3E, 0x17)), 0);
  EXPECT_EQ(CheckPayloadSum(ResponseWithPayload(0xFF, 0x17, 0x3E)), 1);  // little-endian is wrong
  EXPECT_EQ(CheckPayloadSum(ResponseWithPayload(0x00, 0x55, 0x00)), 1);
}

// A receive buffer holding at most one frame (a '~', "HEAD", code 'b', the CR
// 70 bytes on), then single bytes changed.
struct ReceiveBufferCase {
  const char* name;
  int frameAt;  // -1: no frame
  std::vector<std::pair<std::size_t, std::uint8_t>> changes;
  std::uint8_t result;
  // A start of 999 means the call was expected not to touch the value passed in.
  std::size_t start;  // 999: left as it was
};

TEST(CheckResponseFrame, FindsChecksAndPlacesTheFrame) {
  // Both the '~' search and the CR search stop at index 72. A frame at 2 therefore has its CR
  // found at 72, while one at 3 has its CR at 73 and no end.
  const ReceiveBufferCase cases[] = {
      {"good frame at 0", 0, {}, kFrameGood, 0},
      {"good frame at 2, its CR at the last place searched, 72", 2, {}, kFrameGood, 2},
      {"frame at 3, its CR at 73 beyond the search", 3, {}, kFrameNoEnd, 3},
      {"'~' only at 73, beyond the search", -1, {{73, '~'}}, kFrameNoStart, 999},
      {"'~' at 72, where the CR search also stops", -1, {{72, '~'}}, kFrameNoEnd, 72},
      {"no CR", 0, {{70, 0x00}}, kFrameNoEnd, 0},
      {"CR inside the payload: the length is wrong, the marker not compared",
       0,
       {{30, 0x0D}, {2, 'X'}},
       kFrameBadLength,
       0},
      {"marker HEAd", 0, {{4, 'd'}}, kFrameBadMarker, 0},
      {"marker HEAX", 0, {{4, 'X'}}, kFrameBadMarker, 0},
      {"marker head", 0, {{1, 'h'}, {2, 'e'}, {3, 'a'}, {4, 'd'}}, kFrameBadMarker, 0},
      {"marker with a NUL", 0, {{4, 0x00}}, kFrameBadMarker, 0},
  };
  for (const ReceiveBufferCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The buffer is zeroed apart from the frame and the changes listed for the case.
    std::array<std::uint8_t, 3000> buffer{};
    if (c.frameAt >= 0) {
      const auto at = static_cast<std::size_t>(c.frameAt);
      buffer[at] = '~';
      std::memcpy(&buffer[at + 1], "HEAD", 4);
      buffer[at + 5] = 'b';
      buffer[at + 70] = 0x0D;
    }
    for (const auto& [place, byte] : c.changes) buffer[place] = byte;
    // The value passed in is 999, so a case that finds no '~' can show the start left alone.
    std::size_t start = 999;
    EXPECT_EQ(CheckResponseFrame(buffer, "HEAD", start), c.result);
    EXPECT_EQ(start, c.start);
  }
}

struct DecimalCase {
  const char* text;
  std::int32_t value;
};

class DecimalValueTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalValueTest, Reads) { EXPECT_EQ(DecimalValue(GetParam().text), GetParam().value); }

// Leading whitespace and one sign are accepted, and reading stops at the first non-digit, giving 0
// when there are no digits. Values wrap modulo 2^32 into int32: 2147483648 gives INT_MIN,
// 4294967295 gives -1 and 4294967296 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecimalValueTest,
    ::testing::Values(DecimalCase{"", 0}, DecimalCase{"007", 7}, DecimalCase{"  \t\n\v\f\r42", 42},
                      DecimalCase{"-3", -3}, DecimalCase{"+5", 5}, DecimalCase{"12a4", 12},
                      DecimalCase{"a12", 0}, DecimalCase{"- 1", 0}, DecimalCase{"--1", 0},
                      DecimalCase{"2147483647", 2147483647}, DecimalCase{"2147483648", -2147483647 - 1},
                      DecimalCase{"4294967295", -1}, DecimalCase{"4294967296", 0},
                      DecimalCase{"-2147483648", -2147483647 - 1}, DecimalCase{"65536", 65536}));

TEST(Cp1251ToUtf8, DecodesCyrillicAndStopsAtNul) {
  const std::uint8_t text[] = {0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2, ' ', 0xA8, 0xB8, 0xB9, 0x00, 'X'};
  // Decoding stops at the NUL, so the trailing 'X' is never read.
  EXPECT_EQ(Cp1251ToUtf8(text, sizeof text), "Привет Ёё№");
  const std::uint8_t abc[] = {'A', 'B', 'C'};
  // The count limits the read too: two of the three bytes give "AB", and a leading NUL gives an
  // empty string.
  EXPECT_EQ(Cp1251ToUtf8(abc, 2), "AB");
  const std::uint8_t empty[] = {0x00, 'A'};
  EXPECT_EQ(Cp1251ToUtf8(empty, 2), "");
}

}  // namespace
}  // namespace tavel
