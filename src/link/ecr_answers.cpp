/*
 * Reads the ECR's answers to the status, end-of-day and properties queries from the bytes the link
 * received. AnswerData first cuts the receive buffer to the length the ECR declared, and the
 * readers then work on that view. ReadStatusWord and ReadEcrProperties use the shared text and
 * number codec for their text, number and IP fields. ReadEcrProperties reads its fields strictly
 * in wire order and stops at the first one that does not fit.
 */
#include "link/ecr_answers.h"

#include <algorithm>
#include <cstddef>

namespace meridox::link {

std::span<const std::uint8_t> AnswerData(const std::vector<std::uint8_t>& buffer,
                                         std::int32_t length) {
  // Negative lengths clamp to 0 and long ones to the buffer: a length of 300 over 256 bytes gives
  // 256 bytes, and -1 gives none.
  const std::size_t size =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(0, length)), buffer.size());
  return {buffer.data(), size};
}

std::optional<TEcrStatusWord> ReadStatusWord(std::span<const std::uint8_t> data,
                                             const codec::TccEncode& codec) {
  if (data.size() < 2)
    return std::nullopt;
  TEcrStatusWord word;
  // Big-endian: bytes 00 09 give Flags 9, which sets kStatusReadPluReport and kStatusError, so the
  // error text is read from byte 2 onward.
  word.Flags = (static_cast<std::int32_t>(data[0]) << 8) | data[1];
  if ((word.Flags & kStatusError) != 0) {
    int position = 2;
    word.ErrorText =
        codec.BufToData(codec::dtGreecAsc, data, position, static_cast<int>(data.size()) - 2)
            .ToText();
  }
  return word;
}

TEndDailyAnswer ReadEndDailyAnswer(std::span<const std::uint8_t> data) {
  TEndDailyAnswer answer;
  if (data.size() >= 1)
    answer.Status = data[0];
  if (data.size() >= 2)
    answer.Count = data[1];
  return answer;
}

bool ReadEcrProperties(std::span<const std::uint8_t> data, TEcrProperties& Properties) {
  Properties.FisidNo.clear();
  Properties.host.clear();
  Properties.MachineId = 0;
  Properties.ClerkID = 0;
  Properties.PassWord = 0;
  Properties.port = 0;
  // The 20-byte minimum covers the 18 bytes through the password, which is why the fiscal code is
  // read without a fits test. The whole layout takes 26 bytes.
  if (data.size() < 20)
    return false;
  const codec::TccEncode codec;
  int position = 0;
  // Each field only when the data holds all of its bytes.
  const auto fits = [&](int width) {
    return position >= 0 &&
           static_cast<std::size_t>(position) + static_cast<std::size_t>(width) <= data.size();
  };
  const auto number = [&](int width) -> std::optional<double> {
    if (!fits(width))
      return std::nullopt;
    return codec.BufToData(codec::dtBIN, data, position, width).ToNumber();
  };
  Properties.FisCode = codec.BufToData(codec::dtGreecAsc, data, position, 11).ToText();
  const auto machine = number(2);
  if (!machine)
    return false;
  Properties.MachineId = static_cast<std::int32_t>(*machine);
  if (!fits(1))
    return false;
  // The clerk is a single raw byte, so it is 0 to 255.
  Properties.ClerkID = data[static_cast<std::size_t>(position)];
  ++position;
  const auto password = number(4);
  if (!password)
    return false;
  Properties.PassWord = static_cast<std::int32_t>(*password);
  if (!fits(4))
    return false;
  Properties.host = codec.BufToData(codec::dtIP, data, position, 4).ToText();
  const auto status = number(1);
  if (!status)
    return false;
  Properties.Status = static_cast<std::int32_t>(*status);
  // The port is an unsigned 16-bit number: read as a signed field, ports above 32767
  // would come out as some other port.
  if (!fits(2))
    return false;
  // Bytes 9C 40 give 40000 here.
  Properties.port = (data[static_cast<std::size_t>(position)] << 8) |
                    data[static_cast<std::size_t>(position) + 1];
  // The port is read by hand and not through the codec, so the position must be moved past it
  // here.
  position += 2;
  const auto machine_type = number(1);
  if (!machine_type)
    return false;
  Properties.MachineType = static_cast<std::int32_t>(*machine_type);
  return true;
}

}  // namespace meridox::link
