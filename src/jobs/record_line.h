// One record of an append-only text log: tab-separated fields and a checksum, so that a
// record torn by a crash is recognised and ignored when the log is read back.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meridox::jobs {

// The fields joined by tabs (each escaped), the checksum and the line end.
std::string SealRecord(const std::vector<std::string>& fields);

// The fields of one line (without its line end); nullopt when the checksum fails.
std::optional<std::vector<std::string>> OpenRecord(std::string_view line);

// A whole field read as a decimal number; false when it is not one (or not all of it).
template <typename T>
bool ParseField(std::string_view text, T& value) {
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && p == text.data() + text.size();
}

}  // namespace meridox::jobs
