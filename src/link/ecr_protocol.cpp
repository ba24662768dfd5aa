/*
 * Builds request frames and checks received ones against the state of the current exchange.
 * PackageBuffer clamps the payload, and DoPackageBuffer writes the header, its sum, the payload
 * and the CRC, then stores a hex image of the frame. CheckData clamps the input, and DoCheckData
 * checks in turn the marker, the header length, whether the declared payload is present, the
 * packet number, the command against the catalogue, the header sum and the CRC. It records the
 * outcome in ErrCode, ReceiveLen, EcrID, Command and Status. PackNum must be set before both the
 * build and the check, and bCommand must be set before checking a download or upload answer. Both
 * Do methods are virtual hooks.
 */
#include "link/ecr_protocol.h"

#include <algorithm>
#include <charconv>

namespace meridox::link {

namespace {

// The caller must guarantee four bytes from `at`; ReadFrameHeader makes sure of this by requiring
// a whole header.
std::uint32_t ReadBe32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

// Bytes 01 2C give 300.
std::uint16_t ReadBe16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

void WriteBe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value >> 24);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 16);
  bytes[at + 2] = static_cast<std::uint8_t>(value >> 8);
  bytes[at + 3] = static_cast<std::uint8_t>(value);
}

// The ECR id as a 64-bit decimal number (blanks around it and a sign allowed). Text that
// is not such a number gives 0: callers pass digits, and a build never fails.
std::uint32_t EcrIdNumber(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return 0;
  }
  // Trims trailing blanks as well, so " 12 " parses as 12.
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  // from_chars does not accept a leading '+', so it is stripped here; "+-5" is rejected so that
  // two signs never parse.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') {
      return 0;
    }
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) {
    return 0;
  }
  // Keeps only the low 32 bits: "-1" gives 0xFFFFFFFF and "4294967297" gives 1.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
}

}  // namespace

std::optional<TFrameHeader> ReadFrameHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kFrameHeaderSize)
    return std::nullopt;
  TFrameHeader header;
  header.Command = ReadBe16(bytes, kFrameCommandAt);
  header.PackNum = ReadBe32(bytes, kFramePackNumAt);
  header.EcrID = ReadBe32(bytes, kFrameEcrIdAt);
  header.DataLength = ReadBe16(bytes, kFrameDataLengthAt);
  // Byte 14 is skipped because it is not a field.
  header.HeaderSum = bytes[kFrameHeaderSumAt];
  return header;
}

std::uint16_t Crc16Xmodem(std::span<const std::uint8_t> data) {
  std::uint16_t crc = 0;
  for (const std::uint8_t byte : data) {
    // The data byte is placed in the top half so that each of its bits meets the CRC's top bit,
    // most significant bit first. Worked example: the single byte 01 leaves the CRC at 0 for seven
    // steps and gives 0x1021 on the eighth.
    std::uint16_t d = static_cast<std::uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      if (((crc ^ d) & 0x8000) != 0) {
        crc = static_cast<std::uint16_t>((crc << 1) ^ 0x1021);
      } else {
        crc = static_cast<std::uint16_t>(crc << 1);
      }
      d = static_cast<std::uint16_t>(d << 1);
    }
  }
  return crc;
}

std::uint8_t FrameHeaderSum(std::span<const std::uint8_t> header) {
  unsigned sum = 0;
  // Stops before byte 15 so the stored sum never sums itself. A shorter span sums only what it
  // holds. Example: AA 03 alone gives 0xAD, and carries past 0xFF are dropped.
  for (std::size_t i = 0; i < 15 && i < header.size(); ++i) {
    sum += header[i];
  }
  return static_cast<std::uint8_t>(sum & 0xFF);
}

std::string HexImage(std::string_view prefix, std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // The image starts out filled with blanks, so only the two digits per byte are written. Prefix
  // "Send:" with bytes AA 03 gives "Send:AA 03 ", ending in a blank.
  std::string image(prefix.size() + bytes.size() * 3, ' ');
  std::copy(prefix.begin(), prefix.end(), image.begin());
  char* out = image.data() + prefix.size();
  for (const std::uint8_t byte : bytes) {
    out[0] = kDigits[byte >> 4];
    out[1] = kDigits[byte & 0x0F];
    out += 3;
  }
  return image;
}

TEcrProtocol::TEcrProtocol(const TEcrCommands* commands) : FCommands(commands) {}

std::int32_t TEcrProtocol::PackageBuffer(std::span<const std::uint8_t> source, std::int32_t len,
                                         std::vector<std::uint8_t>& buffer) {
  // Never read past the source, and never declare more than the 16-bit length field holds:
  // a frame that disagreed with its own header would corrupt the peer's framing.
  std::size_t count = 0;
  // A zero or negative len builds a 16-byte header-only frame.
  if (len > 0) {
    count = std::min({static_cast<std::size_t>(len), source.size(), kMaxFramePayload});
  }
  return DoPackageBuffer(source.first(count), buffer);
}

std::int32_t TEcrProtocol::DoPackageBuffer(std::span<const std::uint8_t> source,
                                           std::vector<std::uint8_t>& buffer) {
  const std::size_t length = FrameLength(source.size());
  // Zero-filling leaves byte 14 at 0 without writing it.
  buffer.assign(length, 0);
  buffer[0] = kFrameMarker1;
  buffer[1] = kFrameMarker2;
  // The command comes from the owned copy set through SetHCmd, not from bCommand.
  const std::uint32_t command = FhCmd.Command();
  buffer[kFrameCommandAt] = static_cast<std::uint8_t>(command >> 8);
  buffer[kFrameCommandAt + 1] = static_cast<std::uint8_t>(command);
  WriteBe32(buffer, kFramePackNumAt, FPackageNo);
  WriteBe32(buffer, kFrameEcrIdAt, EcrIdNumber(FEcrID));
  buffer[kFrameDataLengthAt] = static_cast<std::uint8_t>(source.size() >> 8);
  buffer[kFrameDataLengthAt + 1] = static_cast<std::uint8_t>(source.size());
  // Written after every header field and before the payload, because the sum covers only bytes 0
  // to 14.
  buffer[kFrameHeaderSumAt] = FrameHeaderSum(buffer);
  FErrCode = kFrameOk;
  if (!source.empty()) {
    std::copy(source.begin(), source.end(), buffer.begin() + kFrameHeaderSize);
    const std::uint16_t crc = Crc16Xmodem(source);
    // The CRC follows the payload big-endian. Payload {01} gives a 19-byte frame ending 01 10 21.
    buffer[kFrameHeaderSize + source.size()] = static_cast<std::uint8_t>(crc >> 8);
    buffer[kFrameHeaderSize + source.size() + 1] = static_cast<std::uint8_t>(crc);
  }
  FReceive = HexImage("Send:", buffer);
  return static_cast<std::int32_t>(length);
}

bool TEcrProtocol::CheckData(std::span<const std::uint8_t> buf, std::int32_t bufLen,
                             std::vector<std::uint8_t>& buffer) {
  // A zero or negative bufLen checks an empty span, which fails as a short header.
  const std::size_t count =
      bufLen <= 0 ? 0 : std::min(static_cast<std::size_t>(bufLen), buf.size());
  return DoCheckData(buf.first(count), buffer);
}

bool TEcrProtocol::CheckData(std::span<const std::uint8_t> stream,
                             std::vector<std::uint8_t>& buffer) {
  if (stream.empty()) {
    return false;
  }
  return DoCheckData(stream, buffer);
}

bool TEcrProtocol::DoCheckData(std::span<const std::uint8_t> buf,
                               std::vector<std::uint8_t>& buffer) {
  // These fields are reset before any test so that no failure path carries state over from the
  // previous frame.
  FErrCode = kFrameOk;
  FStatus = TCommandStatus::csOnline;
  FResultID = 0;
  FReceive = HexImage("Receive:", buf);

  std::size_t dataLen = 0;
  // Every way out records the declared length, so callers can tell how far the header got.
  const auto finish = [&](std::int32_t code) {
    FErrCode = code;
    FReceiveLen = static_cast<std::int32_t>(dataLen);
    return code == kFrameOk;
  };

  const std::size_t size = buf.size();
  // Only the marker bytes actually present are judged, so a lone AA passes here and fails as a
  // short header.
  if ((size >= 1 && buf[0] != kFrameMarker1) || (size >= 2 && buf[1] != kFrameMarker2)) {
    return finish(kFrameBadMarker);
  }
  const std::optional<TFrameHeader> header = ReadFrameHeader(buf);
  if (!header) {
    return finish(kFrameShortHeader);
  }
  dataLen = header->DataLength;
  // The whole frame must be present: 10 declared bytes need 28.
  if (dataLen > 0 && size < FrameLength(dataLen)) {
    return finish(kFrameShortData);
  }
  // Packet number and command come before the sums: a frame of another exchange is
  // reported as such even when it is also damaged.
  if (header->PackNum != FPackageNo) {
    return finish(kFrameOtherPacket);
  }
  FEcrID = std::to_string(header->EcrID);
  FCommand = header->Command;
  if (FCommands != nullptr) {
    // Commands missing from the catalogue skip the match, and their status stays csOnline.
    if (const TEcrCommand* entry = FCommands->FindByCommand(FCommand)) {
      FStatus = entry->Status();
      const bool mustMatch =
          FStatus == TCommandStatus::csDownload || FStatus == TCommandStatus::csUpload;
      // Online, receipt and error answers are accepted whatever request was sent.
      if (mustMatch && fbCommand != FCommand) {
        return finish(kFrameOtherCommand);
      }
    }
  }
  if (FChecksum && FrameHeaderSum(buf) != header->HeaderSum) {
    return finish(kFrameBadHeaderSum);
  }
  if (dataLen == 0) {
    return finish(kFrameOk);
  }
  // This cannot overrun, because the size was checked against FrameLength above.
  const auto payload = buf.subspan(kFrameHeaderSize, dataLen);
  // The payload is copied before the CRC check, so a frame that fails it still leaves its payload
  // in `buffer`.
  buffer.assign(payload.begin(), payload.end());
  if (FCheckcrc && Crc16Xmodem(payload) != ReadBe16(buf, kFrameHeaderSize + dataLen)) {
    return finish(kFrameBadCrc);
  }
  return finish(kFrameOk);
}

}  // namespace meridox::link
