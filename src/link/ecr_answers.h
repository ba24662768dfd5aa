// The ECR's answers to the status query, the end-of-day query and the properties query,
// read from the data of the answer. Whoever sends one of these queries reads its answer
// here, so each layout is written once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codec/date_time.h"
#include "codec/field_codec.h"
#include "codec/variant.h"

namespace meridox::link {

// The data the ECR sent in an answer: the first `length` bytes of the buffer the link
// filled (its ArgsRevLen), never more than the buffer holds; none when length is negative.
std::span<const std::uint8_t> AnswerData(const std::vector<std::uint8_t>& buffer,
                                         std::int32_t length);

// The status word's bits (the answer to the status query).
inline constexpr std::int32_t kStatusReadPluReport = 1;  // drain the PLU sales report
inline constexpr std::int32_t kStatusReadReceipt = 2;    // drain the untransmitted receipt content
inline constexpr std::int32_t kStatusReconnect = 4;      // send connect again
inline constexpr std::int32_t kStatusError = 8;          // an error text follows the word

struct TEcrStatusWord {
  std::int32_t Flags = 0;
  std::string ErrorText;  // read only when Flags has kStatusError
};

// The status answer: the word as an unsigned big-endian number in its first two bytes (so
// that a set top bit cannot turn it into a negative value with every bit set), then, with
// the error bit, the rest of the data as the ECR's Greek text. Nothing when the data is
// shorter than the word.
std::optional<TEcrStatusWord> ReadStatusWord(std::span<const std::uint8_t> data,
                                             const codec::TccEncode& codec);

// The end-of-day query's answer: the transfer's status and its attempt count, one byte
// each; a byte the answer does not hold reads as 0.
struct TEndDailyAnswer {
  int Status = 0;
  int Count = 0;
};
TEndDailyAnswer ReadEndDailyAnswer(std::span<const std::uint8_t> data);

// Fiscal mode of an ECR.
enum class TFisMode : std::uint8_t { fmNone, fmTax };

struct TEcrProperties {
  std::string FisCode;
  std::string FisidNo;
  std::int32_t MachineId = 0;
  std::int32_t ClerkID = 0;
  std::int32_t PassWord = 0;
  std::int32_t port = 0;
  std::string host;
  std::int32_t Status = 0;
  codec::DateTime EcrDate{};  // not filled by the query
  codec::Variant ExtParams;
  std::int32_t iType = 0;
  TFisMode FisMode = TFisMode::fmNone;
  std::int32_t LineBit = 0;
  std::int32_t MachineType = 0;
};

// The properties answer, in its order: fiscal code (11 bytes), machine (2), clerk (1),
// password (4), host (4), status (1), port (2, unsigned), machine type (1). FisidNo, host
// and the machine, clerk, password and port numbers are cleared first. False when the data
// is shorter than 20 bytes or ends inside a field; the fields before that one are read,
// the others keep what they held.
bool ReadEcrProperties(std::span<const std::uint8_t> data, TEcrProperties& Properties);

}  // namespace meridox::link
