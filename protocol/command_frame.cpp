#include "app/form1.h"

namespace tavel {

std::uint16_t TForm1::SealCommandFrame() { return tavel::SealCommandFrame(TxFrame); }

std::uint8_t TForm1::CheckResponseFrame() {
  std::size_t start = 0;
  const std::uint8_t result = tavel::CheckResponseFrame(RxBuffer, FrameMarker.data(), start);
  if (result != kFrameNoStart) RxFrame = RxBuffer.data() + start;
  return result;
}

std::uint8_t TForm1::CheckPayloadSum() {
  return tavel::CheckPayloadSum(std::span<const std::uint8_t, rspframe::kSize>(RxFrame, rspframe::kSize));
}

// Every command reaches the line here: head, seal, send.
bool TForm1::SendCommand(char code, std::uint16_t number, std::uint16_t length) {
  TxFrame.SetCode(code);
  TxFrame.SetNumber(number);
  TxFrame.SetLength(length);
  SealCommandFrame();
  return SendTxFrame();
}

// A repeat request sends the frame again exactly as it stands.
bool TForm1::SendTxFrame() { return Transmit(TxFrame.Bytes.data(), cmdframe::kSize); }

}  // namespace tavel
