/*
 * Turns a list of text fields into one checksummed line and back. SealRecord escapes each field so
 * that the only tabs are separators and the only line end is the final one. It then adds a tab,
 * the CRC-32 of the body as eight uppercase hex digits and a newline. OpenRecord splits at the
 * last tab and recomputes the checksum over the body. Only when that matches does it split and
 * unescape the fields.
 */
#include "jobs/record_line.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>

namespace meridox::jobs {

namespace {

std::uint32_t Crc32(std::string_view bytes) {
  // The table is built once, on the first call; the loop then consumes one byte per step, with the
  // register inverted before and after.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k)
        c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : bytes)
    crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFFu] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Only the characters that would break a record are escaped.
void AppendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (c == '%' || c == '\t' || c == '\r' || c == '\n') {
      char buf[4];
      // A tab is written as %09 and a percent sign as %25, so Unescape cannot mistake a literal
      // '%' for an escape.
      std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
}

std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' without two hex digits after it is kept as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      unsigned value = 0;
      const auto [p, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
      if (ec == std::errc() && p == text.data() + i + 3) {
        out += static_cast<char>(value);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

std::string SealRecord(const std::vector<std::string>& fields) {
  std::string body;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0)
      body += '\t';
    AppendEscaped(body, fields[i]);
  }
  char crc[16];
  std::snprintf(crc, sizeof crc, "\t%08X\n", static_cast<unsigned>(Crc32(body)));
  return body + crc;
}

std::optional<std::vector<std::string>> OpenRecord(std::string_view line) {
  // Neither the hex checksum nor an escaped field holds a tab, so the last tab is the one before
  // the checksum.
  const std::size_t tab = line.rfind('\t');
  if (tab == std::string_view::npos)
    return std::nullopt;
  const std::string_view body = line.substr(0, tab);
  const std::string_view crc_text = line.substr(tab + 1);
  std::uint32_t crc = 0;
  const auto [p, ec] = std::from_chars(crc_text.data(), crc_text.data() + crc_text.size(), crc, 16);
  if (ec != std::errc() || p != crc_text.data() + crc_text.size() || crc != Crc32(body))
    return std::nullopt;
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t next = body.find('\t', start);
    // An empty body yields one empty field, so an empty field list and a list of one empty string
    // seal to the same line and read back as the latter.
    if (next == std::string_view::npos) {
      fields.push_back(Unescape(body.substr(start)));
      return fields;
    }
    fields.push_back(Unescape(body.substr(start, next - start)));
    start = next + 1;
  }
}

}  // namespace meridox::jobs
