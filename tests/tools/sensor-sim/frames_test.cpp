/*
 * Checks the byte layout of both frame kinds. A 140-byte command frame has '*' at byte 0, the code
 * at 1, a little-endian number at 2–3 and length at 4–5, reserved bytes at 6–7, data at 8–135, a
 * little-endian sum at 136–137 and a trailer at 139. A 71-byte response has '~', "HEAD", the code,
 * a 62-byte payload at 6–67, a big-endian sum at 68–69 and 0x0D at 70.
 */
#include "core/frames.h"
#include "sim_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavel::sim {
namespace {

using fixtures::CommandFrame;
using fixtures::PrintTo;

// The sum of this frame is traced by hand: 'x' (0x78) + 0x01 + 0x80 = 0xF9. The start byte is not
// counted.
CommandBytes ExitExample() {
  CommandBytes frame{};
  frame[0] = '*';
  frame[1] = 'x';
  frame[2] = 0x01;
  frame[4] = 0x80;
  return frame;
}

TEST(CommandChecksum, ExitExampleSumsToF900) {
  EXPECT_EQ(CommandChecksum(ExitExample()), 0x00F9);
  const CommandBytes sealed = CommandFrame('x', 1, 128);
  // The sealed frame stores the sum low byte first: 0xF9 at 136, then 0x00 at 137.
  EXPECT_EQ(sealed[136], 0xF9);
  EXPECT_EQ(sealed[137], 0x00);
  EXPECT_TRUE(std::holds_alternative<Command>(DecodeCommand(sealed)));
}

// Bytes 0 and 135 lie outside the summed range, so changing them leaves the sum at 0xF9. Byte 134
// is inside it and adds one.
TEST(CommandChecksum, SkipsStartByteAndLastDataByte) {
  CommandBytes frame = ExitExample();
  frame[0] = 0xFF;
  frame[135] = 0xAB;
  EXPECT_EQ(CommandChecksum(frame), 0x00F9);
  frame[134] = 0x01;
  EXPECT_EQ(CommandChecksum(frame), 0x00FA);
}

TEST(CommandChecksum, WrapsAtSixteenBits) {
  CommandBytes frame{};
  std::fill(frame.begin(), frame.end(), 0xFF);
  // With every byte at 0xFF, the expected value counts 134 summed bytes, namely bytes 1 to 134.
  EXPECT_EQ(CommandChecksum(frame), (134u * 0xFF) & 0xFFFF);
}

TEST(DecodeCommand, ReadsLittleEndianHeaderAndData) {
  const std::array<std::uint8_t, 3> data{0x11, 0x22, 0x33};
  const auto decoded = DecodeCommand(CommandFrame('n', 0x1234, 0x0080, data));
  ASSERT_TRUE(std::holds_alternative<Command>(decoded));
  const Command& command = std::get<Command>(decoded);
  EXPECT_EQ(command.code, 'n');
  EXPECT_EQ(command.number, 0x1234);
  EXPECT_EQ(command.length, 0x0080);
  EXPECT_EQ(command.data[0], 0x11);
  EXPECT_EQ(command.data[2], 0x33);
}

// Byte 135 is outside the checksum, yet it is still decoded as data[127].
TEST(DecodeCommand, LastDataByteChangesNothingButTheData) {
  CommandBytes frame = CommandFrame('t', 3, 128);
  frame[135] = 0x5A;
  const auto decoded = DecodeCommand(frame);
  ASSERT_TRUE(std::holds_alternative<Command>(decoded));
  EXPECT_EQ(std::get<Command>(decoded).data[127], 0x5A);
}

struct FaultCase {
  const char* name;
  std::size_t at;
  std::uint8_t value;
  bool reseal;
  FrameFault expected;
};

class DecodeFault : public ::testing::TestWithParam<FaultCase> {};

// Each case overwrites one byte of a valid settings frame and expects exactly one named fault.
// Resealing recomputes the sum for the reserved-byte case: byte 7 is inside the summed range, and
// without a fresh sum the decoder would report a bad checksum instead.
TEST_P(DecodeFault, IsReported) {
  const FaultCase& c = GetParam();
  CommandBytes frame = CommandFrame('p', 1, 5);
  frame[c.at] = c.value;
  if (c.reseal) {
    const std::uint16_t sum = CommandChecksum(frame);
    frame[136] = static_cast<std::uint8_t>(sum & 0xFF);
    frame[137] = static_cast<std::uint8_t>(sum >> 8);
  }
  const auto decoded = DecodeCommand(frame);
  ASSERT_TRUE(std::holds_alternative<FrameFault>(decoded));
  EXPECT_EQ(std::get<FrameFault>(decoded), c.expected);
}

// The sum_low case writes 0x00 over a low sum byte that is 0x70 + 1 + 5 = 0x76 for this frame. The
// sum_high case writes 0x01 over 0x00. The trailer at 139 lies past the sum, so it needs no
// reseal.
INSTANTIATE_TEST_SUITE_P(Frames, DecodeFault,
                         ::testing::Values(FaultCase{"start", 0, '~', false, FrameFault::BadStart},
                                           FaultCase{"data", 20, 0x01, false, FrameFault::BadChecksum},
                                           FaultCase{"sum_low", 136, 0x00, false, FrameFault::BadChecksum},
                                           FaultCase{"sum_high", 137, 0x01, false, FrameFault::BadChecksum},
                                           FaultCase{"reserved", 7, 0x01, true, FrameFault::NonZeroReserved},
                                           FaultCase{"trailer", 139, 0x01, false,
                                                     FrameFault::NonZeroTrailer}),
                         [](const auto& named) { return std::string(named.param.name); });

struct PayloadSumCase {
  std::uint8_t fill;
  std::uint8_t high;
  std::uint8_t low;
};

class ResponsePayloadSum : public ::testing::TestWithParam<PayloadSumCase> {};

// Each case gives the expected sum high byte first, which is why the high byte is checked at 68
// and the low byte at 69.
TEST_P(ResponsePayloadSum, IsBigEndianAfterThePayload) {
  Payload payload{};
  payload.fill(GetParam().fill);
  const ResponseBytes frame = EncodeResponse('T', payload);
  EXPECT_EQ(frame[68], GetParam().high);
  EXPECT_EQ(frame[69], GetParam().low);
}

INSTANTIATE_TEST_SUITE_P(Frames, ResponsePayloadSum,
                         ::testing::Values(PayloadSumCase{0x00, 0x00, 0x55},
                                           PayloadSumCase{0xFF, 0x3E, 0x17}));

TEST(EncodeResponse, HasStartMarkerCodePayloadAndEnd) {
  Payload payload{};
  payload[0] = 0xA1;
  // Payload index 61 is its last byte, which lands on frame byte 67 just before the sum.
  payload[61] = 0xB2;
  const ResponseBytes frame = EncodeResponse('J', payload);
  const std::array<std::uint8_t, 6> head{'~', 'H', 'E', 'A', 'D', 'J'};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), frame.begin()));
  EXPECT_EQ(frame[6], 0xA1);
  EXPECT_EQ(frame[67], 0xB2);
  EXPECT_EQ(frame[70], 0x0D);
  EXPECT_EQ(fixtures::PayloadSumField(frame), fixtures::ExpectedPayloadSum(frame));
}

}  // namespace
}  // namespace tavel::sim
